#include "shell/bridge/bridge_script.h"

#include <vector>

namespace shell {

std::string filled_script(std::string_view script, ScriptValues values) {
  std::vector<std::pair<std::string_view, std::string_view>> all = {
      {"__VELORIANT_REQUEST_EVENT__", bridge_request_event},
      {"__VELORIANT_REPLY_EVENT__", bridge_reply_event},
  };
  all.insert(all.end(), values.begin(), values.end());
  std::string text(script);
  for (const auto& [placeholder, value] : all) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  return text;
}

}  // namespace shell

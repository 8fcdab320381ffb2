#include "shell/bridge/bridge_script.h"

#include <array>
#include <utility>

namespace shell {

std::string filled_script(std::string_view script) {
  const std::array<std::pair<std::string_view, std::string_view>, 3> all = {{
      {"__VELORIANT_REQUEST_EVENT__", bridge_request_event},
      {"__VELORIANT_REPLY_EVENT__", bridge_reply_event},
      {"__VELORIANT_TRANSPORT__", bridge_transport},
  }};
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

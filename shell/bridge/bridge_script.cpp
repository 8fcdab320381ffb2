/*
 * Produces the page-side script by filling the placeholders of bridge_script with the transport's
 * name and the kind of build.
 */
#include "shell/bridge/bridge_script.h"

#include <array>
#include <utility>

namespace shell {

std::string page_bridge_script(bool development) {
  const std::array<std::pair<std::string_view, std::string_view>, 2> all = {{
      {"__VELORIANT_TRANSPORT__", bridge_transport},
      {"__VELORIANT_DEVELOPMENT__", development ? "true" : "false"},
  }};
  std::string text(bridge_script);
  for (const auto& [placeholder, value] : all) {
    // Searching resumes after the inserted value, so inserted text is never matched again.
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  return text;
}

}  // namespace shell

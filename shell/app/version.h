#pragma once

#include <string_view>

namespace shell {

// The version of this web-view shell, answered by the app facility.
inline constexpr std::string_view shell_version = "0.1.0";

}  // namespace shell

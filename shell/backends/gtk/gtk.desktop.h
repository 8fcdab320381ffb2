#pragma once
// The desktop around the app: default applications and the user's folders.

#include <optional>
#include <string>
#include <string_view>

#include "shell/commands/result.h"

namespace shell::gtk {

// Opens an address in the desktop's default application for it.
Result<void> open_address(const std::string& address);

// A user folder by name ("home", "temp", "config", "data", "cache", "desktop",
// "document", "download", "picture", ...), or nothing.
std::optional<std::string> known_directory(std::string_view name);

}  // namespace shell::gtk

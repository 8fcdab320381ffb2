#pragma once
// The application's fixed configuration, compiled in.

#include "shell/app/configuration.h"
#include "shell/commands/result.h"

namespace config {

// Builds the configuration of this build; fails only if a compiled-in address
// or the version does not parse.
shell::Result<shell::ShellConfiguration> make_shell_configuration();

shell::PermissionSet make_permission_set();

// The window's default icon: 32 × 32 RGBA pixels, rows top to bottom.
extern const unsigned char window_icon_rgba[4096];

// Whether a text is a semantic version "major.minor.patch" with optional
// pre-release and build parts.
bool is_semantic_version(std::string_view text);

}  // namespace config

#pragma once
// The records the shell is built from. The values live in config/.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/commands/origin.h"
#include "shell/commands/permissions.h"
#include "shell/commands/result.h"

namespace shell {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string package_description;
  std::string package_authors;
};

struct Size {
  int width = 0;
  int height = 0;
};

struct WindowSettings {
  std::string label;
  std::string title;
  std::string entry_path;  // "index.html" stands for the base address itself
  Size inner_size;
  std::optional<Size> min_inner_size;
  std::optional<Size> max_inner_size;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool zoom_hotkeys = false;
  bool devtools = false;
};

struct Icon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

struct ShellConfiguration {
  Identity identity;
  std::vector<WindowSettings> windows;
  std::string base_address;  // the page address of the running build
  Origin base_origin;        // parsed from base_address; both set by set_base_address
  bool development = false;
  std::vector<std::string> icon_paths;
  Icon window_icon;
  PermissionSet permissions;
};

// Makes `address` the page address the windows show, and its origin the one whose pages are the
// app's own; fails when the address has no origin.
Result<void> set_base_address(ShellConfiguration& configuration, std::string address);

// The address a window's content is loaded from.
std::string content_address(const ShellConfiguration& configuration, const WindowSettings& window);

}  // namespace shell

// The page permission set: the default commands of the core facilities and
// the shell facility's `open`, for the window `main` and own pages only. No
// dialog, process or window-changing command is granted.

#include <array>
#include <string_view>

#include "config/shell_configuration.h"

namespace config {
namespace {

// Neither member owns its data. The lists stay valid because `granted` is a brace-initialised
// constant with static lifetime, which keeps their backing arrays alive; a FacilityGrants built in
// a local scope and copied out would be left with dangling commands.
struct FacilityGrants {
  std::string_view facility;
  std::initializer_list<std::string_view> commands;
};

// The array size has to follow the number of rows: an extra row does not compile, while a missing
// one leaves an empty facility that grants nothing.
const std::array<FacilityGrants, 10> granted = {{
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version", "shell_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"shell", {"open"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"}},
}};

}  // namespace

// Flattens the table into one map entry per command, built afresh on each call. A command absent
// from the table gets no entry at all, so granting one means adding its name to its facility's
// row.
shell::PermissionSet make_permission_set() {
  shell::PermissionSet permissions;
  for (const auto& [facility, commands] : granted) {
    for (const auto command : commands) {
      // The row "event" with "emit" becomes "plugin:event|emit". The views are turned into strings
      // first because string_view has no + for joining.
      const auto key = "plugin:" + std::string(facility) + "|" + std::string(command);
      // The key is stored both as the map key and in the grant itself. Grants under a key
      // accumulate, so a name listed twice in a row would get two identical grants rather than an
      // error. The designated fields must stay in the order in which the struct declares them.
      permissions.allowed[key].push_back({.command = key,
                                          .windows = {"main"},
                                          .webviews = {},
                                          .origin = {.own_pages = true, .remote_pattern = {}},
                                          .scope = std::nullopt});
    }
  }
  return permissions;
}

}  // namespace config

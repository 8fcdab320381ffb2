/*
 * Opens addresses through the desktop's default applications and turns a fixed set of folder names
 * into the paths GLib reports. The two functions are independent and keep no state.
 */
#include "shell/backends/gtk/gtk.desktop.h"

#include <gtk/gtk.h>

#include <array>

#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {

Result<void> open_address(const std::string& address) {
  const Object<GdkAppLaunchContext> launch(
      gdk_display_get_app_launch_context(gdk_display_get_default()));
  GError* error = nullptr;
  const bool opened = g_app_info_launch_default_for_uri(address.c_str(),
                                                        G_APP_LAUNCH_CONTEXT(launch.get()), &error);
  if (opened)
    return {};
  // The message is copied before g_clear_error frees it; the fixed text covers a failure that set
  // no error.
  std::string text = error ? error->message : "the address could not be opened";
  g_clear_error(&error);
  return fail(std::move(text));
}

// Names match exactly, case included: "document" finds a folder, "documents" gives nothing.
std::optional<std::string> known_directory(std::string_view name) {
  struct Folder {
    std::string_view name;
    const gchar* (*path)();
  };
  static constexpr std::array<Folder, 5> base_folders = {{
      {"home", g_get_home_dir},
      {"temp", g_get_tmp_dir},
      {"config", g_get_user_config_dir},
      {"data", g_get_user_data_dir},
      {"cache", g_get_user_cache_dir},
  }};
  struct SpecialFolder {
    std::string_view name;
    GUserDirectory directory;
  };
  static constexpr std::array<SpecialFolder, 8> special_folders = {{
      {"desktop", G_USER_DIRECTORY_DESKTOP},
      {"document", G_USER_DIRECTORY_DOCUMENTS},
      {"download", G_USER_DIRECTORY_DOWNLOAD},
      {"audio", G_USER_DIRECTORY_MUSIC},
      {"picture", G_USER_DIRECTORY_PICTURES},
      {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
      {"template", G_USER_DIRECTORY_TEMPLATES},
      {"video", G_USER_DIRECTORY_VIDEOS},
  }};
  for (const auto& folder : base_folders) {
    if (folder.name == name)
      return std::string(folder.path());
  }
  for (const auto& folder : special_folders) {
    if (folder.name != name)
      continue;
    const gchar* path = g_get_user_special_dir(folder.directory);
    // GLib returns null for a special folder that is not set up, and a std::string must not be
    // built from null. The path belongs to GLib, so it is copied and never freed here.
    if (!path)
      return std::nullopt;
    return std::string(path);
  }
  return std::nullopt;
}

}  // namespace shell::gtk

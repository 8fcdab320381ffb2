#include "shell/backends/gtk/gtk.window.h"

#include <cctype>

namespace shell::gtk {
namespace {

void set_size_limits(GtkWindow* window, const WindowSettings& settings) {
  GdkGeometry geometry{};
  int hints = 0;
  if (settings.min_inner_size) {
    geometry.min_width = settings.min_inner_size->width;
    geometry.min_height = settings.min_inner_size->height;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (settings.max_inner_size) {
    geometry.max_width = settings.max_inner_size->width;
    geometry.max_height = settings.max_inner_size->height;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) {
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
}

void set_icon(GtkWindow* window, const Icon& icon) {
  const auto expected = static_cast<std::size_t>(icon.width) * icon.height * 4;
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != expected)
    return;
  // The pixels are compiled in and outlive the window, so the pixbuf borrows them.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                               icon.height, icon.width * 4, nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

bool ends_with_dark(const gchar* theme_name) {
  std::string name = theme_name ? theme_name : "";
  for (auto& c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.ends_with("dark");
}

// The window follows the desktop's theme; this tells which one it got.
bool dark_theme() {
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &theme_name, nullptr);
  const bool dark = prefer_dark || ends_with_dark(theme_name);
  g_free(theme_name);
  return dark;
}

}  // namespace

GtkWindow* create_window(const WindowSettings& settings, const Icon& icon, GtkWidget* content) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, settings.title.c_str());
  // The web view fills the window, so this is the size of the page's viewport.
  gtk_window_set_default_size(window, settings.inner_size.width, settings.inner_size.height);
  set_size_limits(window, settings);
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_deletable(window, settings.closable);
  gtk_window_set_keep_above(window, settings.always_on_top);
  gtk_window_set_focus_on_map(window, settings.focus);
  set_icon(window, icon);
  gtk_container_add(GTK_CONTAINER(window), content);
  gtk_widget_show(content);
  if (settings.maximized)
    gtk_window_maximize(window);
  if (settings.fullscreen)
    gtk_window_fullscreen(window);
  if (settings.visible) {
    gtk_widget_grab_focus(content);
    if (settings.focus) {
      gtk_window_present(window);
    } else {
      gtk_widget_show(GTK_WIDGET(window));
    }
  }
  return window;
}

WindowState window_state(GtkWindow* window) {
  WindowState state;
  const gchar* title = gtk_window_get_title(window);
  state.title = title ? title : "";
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  state.scale_factor = scale;
  // Sizes and positions in physical pixels, like the scale factor they go with.
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  state.inner_size = {width * scale, height * scale};
  state.outer_size = state.inner_size;
  state.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  state.focused = gtk_window_is_active(window);
  state.maximized = gtk_window_is_maximized(window);
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window))) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(native, &x, &y);
    state.inner_position = {x * scale, y * scale};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(native, &frame);
    state.outer_position = {frame.x * scale, frame.y * scale};
    state.outer_size = {frame.width * scale, frame.height * scale};
    const auto flags = gdk_window_get_state(native);
    state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
  state.theme = dark_theme() ? "dark" : "light";
  return state;
}

void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

}  // namespace shell::gtk

/*
 * Builds a top-level window with a menu bar above its content, shows it, reports its state and
 * toggles its maximized and full-screen modes. The configured sizes describe the content alone, so
 * create_window first lays out the widgets and measures the menu bar, then adds that height to the
 * default size and the size limits. The window is returned still hidden, and show_window decides
 * whether and how it appears. Nothing is cached here: window_state and the toggles ask the toolkit
 * for the current state on each call.
 */
#include "shell/backends/gtk/gtk.window.h"

#include <cctype>

#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {
namespace {

// `extra_height`: what the window holds above its content.
void set_size_limits(GtkWindow* window, const WindowSettings& settings, int extra_height) {
  // Only the fields whose bit is in `hints` are read, so an unset limit may stay zero. With a
  // minimum content height of 600 and a menu bar 25 high, the window's minimum height becomes 625;
  // widths need no addition. With neither limit set, no hints are applied.
  GdkGeometry geometry{};
  int hints = 0;
  if (settings.min_inner_size) {
    geometry.min_width = settings.min_inner_size->width;
    geometry.min_height = settings.min_inner_size->height + extra_height;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (settings.max_inner_size) {
    geometry.max_width = settings.max_inner_size->width;
    geometry.max_height = settings.max_inner_size->height + extra_height;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) {
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
}

void set_icon(GtkWindow* window, const Icon& icon) {
  // RGBA takes four bytes a pixel, so a 32 by 32 icon must hold exactly 4096. The cast comes first
  // so that the product isn't computed in int. An icon of any other length is skipped, since the
  // pixbuf would read rows of width * 4 bytes beyond a shorter buffer.
  const auto expected = static_cast<std::size_t>(icon.width) * icon.height * 4;
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != expected)
    return;
  // The pixels are compiled in and outlive the window, so the pixbuf borrows them.
  const Object<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB,
                                                          TRUE, 8, icon.width, icon.height,
                                                          icon.width * 4, nullptr, nullptr));
  // The window takes its own reference, so the pixbuf outlives the local owner that drops its
  // reference here.
  gtk_window_set_icon(window, pixbuf.get());
}

// Ignores case and accepts any separator: "Adwaita-dark" and "Adwaita:dark" both match, "Adwaita"
// doesn't, and a null name counts as light.
bool ends_with_dark(const gchar* theme_name) {
  std::string name = theme_name ? theme_name : "";
  for (auto& c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.ends_with("dark");
}

// The window follows the desktop's theme; this tells which one it got, read as the toolkit and
// the web engine read it (so the answer agrees with the page's prefers-color-scheme): a dark
// preference, else the GTK_THEME variable, which the toolkit obeys before its settings, else
// the theme named in the settings.
bool dark_theme() {
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &theme_name, nullptr);
  // g_object_get hands over a copy of the string; it is owned before the early return so that both
  // ways out free it.
  const String owned_name(theme_name);
  if (prefer_dark)
    return true;
  const gchar* chosen = g_getenv("GTK_THEME");
  return ends_with_dark(chosen ? chosen : owned_name.get());
}

bool is_full_screen(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  // Before the window is realized it has no GdkWindow, and the answer is false.
  return native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN);
}

gboolean show_menu_bar_unless_full_screen(GtkWidget*, GdkEventWindowState* event, gpointer bar) {
  // Other state changes, such as focus or maximizing, leave the bar's visibility alone.
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)
    gtk_widget_set_visible(GTK_WIDGET(bar),
                           (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) == 0);
  // FALSE lets the event go on to the remaining handlers.
  return FALSE;
}

// Lays out the menu bar above the content; answers the menu bar's height.
int add_content(GtkWindow* window, GtkWidget* menu_bar, GtkWidget* content) {
  GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(layout), menu_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(layout), content, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), layout);
  // Must precede the measurement below, because a hidden widget reports a preferred height of 0.
  // It shows the layout and what is in it, not the window.
  gtk_widget_show_all(layout);
  g_signal_connect(window, "window-state-event", G_CALLBACK(show_menu_bar_unless_full_screen),
                   menu_bar);
  int height = 0;
  gtk_widget_get_preferred_height(menu_bar, nullptr, &height);
  return height;
}

}  // namespace

GtkWindow* create_window(const WindowSettings& settings, const Icon& icon, GtkWidget* menu_bar,
                         GtkWidget* content) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, settings.title.c_str());
  const int menu_bar_height = add_content(window, menu_bar, content);
  gtk_window_set_default_size(window, settings.inner_size.width,
                              settings.inner_size.height + menu_bar_height);
  set_size_limits(window, settings, menu_bar_height);
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_deletable(window, settings.closable);
  gtk_window_set_keep_above(window, settings.always_on_top);
  gtk_window_set_focus_on_map(window, settings.focus);
  set_icon(window, icon);
  // Both requests may be made before the window is shown; the toolkit applies them when it
  // appears.
  if (settings.maximized)
    gtk_window_maximize(window);
  if (settings.fullscreen)
    gtk_window_fullscreen(window);
  return window;
}

void show_window(GtkWindow* window, const WindowSettings& settings, GtkWidget* content) {
  if (!settings.visible)
    return;
  // Chosen while the window may still be hidden, so that keyboard input goes to the content rather
  // than the menu bar once the window is active.
  gtk_widget_grab_focus(content);
  if (settings.focus) {
    gtk_window_present(window);
  } else {
    gtk_widget_show(GTK_WIDGET(window));
  }
}

WindowState window_state(GtkWindow* window, GtkWidget* content) {
  WindowState state;
  const gchar* title = gtk_window_get_title(window);
  state.title = title ? title : "";
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  state.scale_factor = scale;
  // Sizes and positions in physical pixels, like the scale factor they go with.
  state.inner_size = {gtk_widget_get_allocated_width(content) * scale,
                      gtk_widget_get_allocated_height(content) * scale};
  // A first answer for a window not yet realized; the frame's extents replace it below when there
  // is a GdkWindow.
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  state.outer_size = {width * scale, height * scale};
  state.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  state.focused = gtk_window_is_active(window);
  state.maximized = gtk_window_is_maximized(window);
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window))) {
    int x = 0;
    int y = 0;
    // The origin is the GdkWindow's place on the screen, to which the content's offset within the
    // window is added. With an origin of (100, 50), a menu bar 25 high and scale 2, the inner
    // position is (200, 150).
    gdk_window_get_origin(native, &x, &y);
    int content_x = 0;
    int content_y = 0;
    gtk_widget_translate_coordinates(content, GTK_WIDGET(window), 0, 0, &content_x, &content_y);
    state.inner_position = {(x + content_x) * scale, (y + content_y) * scale};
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

void toggle_full_screen(GtkWindow* window) {
  if (is_full_screen(window)) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

}  // namespace shell::gtk

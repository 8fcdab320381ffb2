/*
 * Lets the app's own pages open a few small windows, each with a web view related to its opener
 * and a bridge under its own label. The engine's "create" signal makes the window hidden,
 * "ready-to-show" sizes and shows it, and "close" destroys it. The set of open windows holds bare
 * pointers, which each window's "destroy" signal removes; its size also enforces the limit.
 */
#include "shell/backends/gtk/gtk.popups.h"

#include <algorithm>
#include <utility>

#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {
namespace {

constexpr std::size_t most_open = 3;

// A sign-in page asks for a small window; a size beyond these is no sign-in's.
constexpr int default_width = 500;
constexpr int default_height = 600;
constexpr int least_width = 320;
constexpr int least_height = 240;
constexpr int most_width = 1280;
constexpr int most_height = 1024;

// With the width's bounds, no request (0) gives 500, 200 gives 320, 800 stays, and 2000 gives
// 1280.
int within(int asked, int fallback, int least, int most) {
  return asked > 0 ? std::clamp(asked, least, most) : fallback;
}

// Shown once the page has said how it wants its window.
void on_ready_to_show(WebKitWebView* view, gpointer window) {
  GdkRectangle asked{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
  gtk_window_set_default_size(GTK_WINDOW(window),
                              within(asked.width, default_width, least_width, most_width),
                              within(asked.height, default_height, least_height, most_height));
  gtk_widget_show_all(GTK_WIDGET(window));
}

// window.close() from its page.
void on_close(WebKitWebView*, gpointer window) {
  gtk_widget_destroy(GTK_WIDGET(window));
}

void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer window) {
  // Null while the page has no title; the window then gets an empty one.
  const gchar* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
}

// A new window from a context menu would be a browser's window, not a page's sign-in.
gboolean leave_out_new_windows(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                               WebKitHitTestResult*, gpointer) {
  // Removing an entry changes the menu's own list, so the loop walks a copy.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item != nullptr; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    switch (webkit_context_menu_item_get_stock_action(entry)) {
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        webkit_context_menu_remove(menu, entry);
        break;
      default:
        break;
    }
  }
  g_list_free(items);
  // FALSE lets the engine show the menu with what is left.
  return FALSE;
}

}  // namespace

Popups::Popups(Origin own, InstallBridge install_bridge)
    : own_(std::move(own)), install_bridge_(std::move(install_bridge)) {}

Popups::~Popups() {
  // The set is emptied first and the handlers taken off before each window is destroyed, so
  // on_destroyed does not run and erase from the set during the loop.
  for (const auto& [window, label] : std::exchange(open_, {})) {
    g_signal_handlers_disconnect_by_data(window, this);
    gtk_widget_destroy(window);
  }
}

// Only views given here can open windows: on_create does not connect "create" on the new view, so
// a popup cannot open another.
void Popups::open_from(WebKitWebView* opener) {
  g_signal_connect(opener, "create", G_CALLBACK(on_create), this);
  g_signal_connect(opener, "context-menu", G_CALLBACK(leave_out_new_windows), nullptr);
}

// Returning null refuses the window. It takes a user gesture, an opener showing one of the app's
// own pages, and fewer than three windows open.
GtkWidget* Popups::on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer data) {
  auto& popups = *static_cast<Popups*>(data);
  const gchar* opener_address = webkit_web_view_get_uri(opener);
  if (!webkit_navigation_action_is_user_gesture(action) || !opener_address ||
      classify_page(opener_address, popups.own_) != PageKind::own ||
      popups.open_.size() >= most_open) {
    return nullptr;
  }
  // Its own content manager, for the bridge under its own label; the engine would otherwise
  // share the opener's.
  const Object<WebKitUserContentManager> content(webkit_user_content_manager_new());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener,
                                            "settings", webkit_web_view_get_settings(opener),
                                            "user-content-manager", content.get(), nullptr));
  // The counter only goes up, so a label is not used again after its window has closed: the first
  // is popup-1, the next popup-2.
  const auto label = "popup-" + std::to_string(++popups.opened_);
  popups.install_bridge_(view, label);
  g_signal_connect(view, "context-menu", G_CALLBACK(leave_out_new_windows), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // For a view that is not inside a window this gives some other widget, hence the check before
  // the cast.
  GtkWidget* opener_window = gtk_widget_get_toplevel(GTK_WIDGET(opener));
  if (GTK_IS_WINDOW(opener_window))
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(opener_window));
  // The container takes over the new view's floating reference, so the view belongs to the window
  // and goes with it.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), window);
  g_signal_connect(view, "close", G_CALLBACK(on_close), window);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), window);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroyed), &popups);
  // Counted from here on, though not yet shown, so windows still waiting for "ready-to-show" also
  // use up the limit.
  popups.open_[window] = label;
  return GTK_WIDGET(view);
}

// Runs however the window ends, by its page or by the user, and so frees a place for another.
void Popups::on_destroyed(GtkWidget* window, gpointer data) {
  static_cast<Popups*>(data)->open_.erase(window);
}

}  // namespace shell::gtk

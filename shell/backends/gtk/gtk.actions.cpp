/*
 * Publishes what the app and its windows can do as named GTK actions, so that menus and shortcuts
 * can refer to them by name. Both entry points register through add_action, which ties a plain
 * function to an action's activate signal.
 */
#include "shell/backends/gtk/gtk.actions.h"

#include "shell/backends/gtk/gtk.about.h"
#include "shell/backends/gtk/gtk.editing.h"
#include "shell/backends/gtk/gtk.handles.h"
#include "shell/backends/gtk/gtk.navigation.h"
#include "shell/backends/gtk/gtk.window.h"

namespace shell::gtk {

using Activate = std::function<void()>;

GSimpleAction* add_action(GActionMap* actions, const char* name, Activate activate) {
  Object<GSimpleAction> action(g_simple_action_new(name, nullptr));
  // The function is moved into the connection, and the handler receives a pointer to that stored
  // copy.
  connect(action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer activate) {
            (*static_cast<Activate*>(activate))();
          }),
          std::move(activate));
  g_action_map_add_action(actions, G_ACTION(action.get()));
  // The map holds the action from here on.
  return G_SIMPLE_ACTION(g_action_map_lookup_action(actions, name));
}

void add_application_actions(GtkApplication* application, std::function<void()> quit,
                             std::function<void()> present) {
  add_action(G_ACTION_MAP(application), "quit", std::move(quit));
  add_action(G_ACTION_MAP(application), "present", std::move(present));
}

void add_window_actions(GtkWindow* window, WebKitWebView* view, const Identity& identity) {
  // This reference ends with the function; the window keeps the group alive once it has been
  // inserted.
  Object<GSimpleActionGroup> group(g_simple_action_group_new());
  auto* actions = G_ACTION_MAP(group.get());
  add_action(actions, "close", [window] { gtk_window_close(window); });
  add_action(actions, "minimize", [window] { gtk_window_iconify(window); });
  add_action(actions, "maximize", [window] { toggle_maximize(window); });
  add_action(actions, "full-screen", [window] { toggle_full_screen(window); });
  add_action(actions, "about", [window, &identity] { show_about(window, identity); });
  // These join the same group, so they share its prefix and its lifetime.
  add_editing_actions(actions, view);
  add_navigation_actions(actions, view);
  // The prefix given here completes the names: "close" in the group is reached as "win.close".
  gtk_widget_insert_action_group(GTK_WIDGET(window), "win", G_ACTION_GROUP(group.get()));
}

}  // namespace shell::gtk

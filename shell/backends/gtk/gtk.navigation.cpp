/*
 * Adds the reload, back and forward actions for a web view and keeps the last two enabled only
 * while the view has somewhere to go. The back-forward list's "changed" signal drives this, with a
 * record that lives as long as the connection.
 */
#include "shell/backends/gtk/gtk.navigation.h"

#include "shell/backends/gtk/gtk.actions.h"
#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {
namespace {

// Holds its own references to the actions, so that they stay valid for the signal even if the map
// drops them.
struct History {
  WebKitWebView* view;
  Object<GSimpleAction> back;
  Object<GSimpleAction> forward;
};

void update(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data) {
  const auto& history = *static_cast<History*>(data);
  g_simple_action_set_enabled(history.back.get(), webkit_web_view_can_go_back(history.view));
  g_simple_action_set_enabled(history.forward.get(), webkit_web_view_can_go_forward(history.view));
}

}  // namespace

void add_navigation_actions(GActionMap* actions, WebKitWebView* view) {
  add_action(actions, "reload", [view] { webkit_web_view_reload(view); });
  GSimpleAction* back = add_action(actions, "back", [view] { webkit_web_view_go_back(view); });
  GSimpleAction* forward =
      add_action(actions, "forward", [view] { webkit_web_view_go_forward(view); });
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
  auto* history = connect(list, "changed", G_CALLBACK(update),
                          History{view, Object<GSimpleAction>(G_SIMPLE_ACTION(g_object_ref(back))),
                                  Object<GSimpleAction>(G_SIMPLE_ACTION(g_object_ref(forward)))});
  // The signal reports only later changes, so the starting state is set here.
  update(list, nullptr, nullptr, history);
}

}  // namespace shell::gtk

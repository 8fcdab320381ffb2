#include "shell/backends/gtk/gtk.navigation.h"

#include "shell/backends/gtk/gtk.actions.h"

namespace shell::gtk {
namespace {

struct History {
  WebKitWebView* view;
  GSimpleAction* back;     // owned
  GSimpleAction* forward;  // owned
};

void update(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data) {
  const auto& history = *static_cast<History*>(data);
  g_simple_action_set_enabled(history.back, webkit_web_view_can_go_back(history.view));
  g_simple_action_set_enabled(history.forward, webkit_web_view_can_go_forward(history.view));
}

void forget(gpointer data, GClosure*) {
  const auto* history = static_cast<History*>(data);
  g_object_unref(history->back);
  g_object_unref(history->forward);
  delete history;
}

}  // namespace

void add_navigation_actions(GActionMap* actions, WebKitWebView* view) {
  add_action(actions, "reload", [view] { webkit_web_view_reload(view); });
  GSimpleAction* back = add_action(actions, "back", [view] { webkit_web_view_go_back(view); });
  GSimpleAction* forward =
      add_action(actions, "forward", [view] { webkit_web_view_go_forward(view); });
  auto* history = new History{view, G_SIMPLE_ACTION(g_object_ref(back)),
                              G_SIMPLE_ACTION(g_object_ref(forward))};
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
  update(list, nullptr, nullptr, history);
  g_signal_connect_data(list, "changed", G_CALLBACK(update), history, forget, GConnectFlags(0));
}

}  // namespace shell::gtk

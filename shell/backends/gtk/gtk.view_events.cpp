/*
 * Fans a view's two signals out to the slots of one ViewEvents, which hangs on the view as object
 * data and is also the handlers' user data. The slots are read anew at each signal, so a part may
 * fill its own long after the signals were connected.
 */
#include "shell/backends/gtk/gtk.view_events.h"

#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {
namespace {

constexpr const char* events_key = "veloriant-view-events";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  const auto& listeners = static_cast<ViewEvents*>(data)->load_changed;
  for (const auto* listener :
       {&listeners.page_loaded, &listeners.recovery, &listeners.bridge, &listeners.editing}) {
    if (*listener)
      (*listener)(view, event);
  }
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto& deciders = static_cast<ViewEvents*>(data)->decide_policy;
  for (const auto* decider : {&deciders.drops, &deciders.new_windows, &deciders.recovery}) {
    // TRUE also keeps the engine's default handler from running, so a decider that answers true
    // must have settled the decision itself, as refuse_new_window does by ignoring it.
    if (*decider && (*decider)(view, decision, type))
      return TRUE;
  }
  return FALSE;
}

}  // namespace

ViewEvents& view_events(WebKitWebView* view) {
  if (auto* events = static_cast<ViewEvents*>(g_object_get_data(G_OBJECT(view), events_key)))
    return *events;
  // Lives as long as the view; the view's signal handlers are gone by then.
  auto* events = new ViewEvents;
  g_object_set_data_full(G_OBJECT(view), events_key, events, delete_data<ViewEvents>);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), events);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), events);
  return *events;
}

}  // namespace shell::gtk

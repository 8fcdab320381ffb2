#include "shell/backends/gtk/gtk.drops.h"

#include <set>
#include <string>

#include "shell/backends/gtk/gtk.handles.h"
#include "shell/backends/gtk/gtk.view_events.h"

namespace shell::gtk {
namespace {

constexpr const char* drop_key = "veloriant-dropped";

struct Drop {
  const GdkDragContext* drag = nullptr;  // only compared: tells one drag from the next
  std::set<std::string> addresses;
};

Drop& drop_of(WebKitWebView* view) {
  return *static_cast<Drop*>(g_object_get_data(G_OBJECT(view), drop_key));
}

// The engine asks for the dragged data in several forms, while the drag moves
// over the view and when it ends; addresses come as a URI list or, from some
// browsers, as a URL and title on two lines.
void remember(GtkWidget* view, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint,
              guint, gpointer) {
  Drop& drop = drop_of(WEBKIT_WEB_VIEW(view));
  if (drop.drag != drag)
    drop = {drag, {}};
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri; ++uri)
      drop.addresses.insert(*uri);
    g_strfreev(uris);
    return;
  }
  const String target(gdk_atom_name(gtk_selection_data_get_target(data)));
  const bool netscape_url = g_strcmp0(target.get(), "_NETSCAPE_URL") == 0;
  const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
  const int length = gtk_selection_data_get_length(data);
  if (netscape_url && bytes && length > 0) {
    const std::string text(bytes, static_cast<std::size_t>(length));
    drop.addresses.insert(text.substr(0, text.find('\n')));
  }
}

bool is_drop_load(WebKitWebView* view, WebKitNavigationPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(decision);
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_OTHER)
    return false;
  Drop& drop = drop_of(view);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri || !drop.addresses.contains(uri))
    return false;
  drop = {};
  return true;
}

bool refuse_drop_load(WebKitWebView* view, WebKitPolicyDecision* decision,
                      WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
      !is_drop_load(view, WEBKIT_NAVIGATION_POLICY_DECISION(decision))) {
    return false;
  }
  webkit_policy_decision_ignore(decision);
  return true;
}

}  // namespace

void watch_drops(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), drop_key, new Drop, delete_data<Drop>);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(remember), nullptr);
  view_events(view).decide_policy.drops = refuse_drop_load;
}

}  // namespace shell::gtk

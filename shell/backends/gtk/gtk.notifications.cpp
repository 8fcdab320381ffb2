/*
 * Passes a page's notifications on to the desktop under the application's name and withdraws them
 * when the engine reports them closed. An id made from the engine's own number links the two
 * sides. Separately, it grants the app's own origin permission when the web context asks for its
 * initial notification permissions.
 */
#include "shell/backends/gtk/gtk.notifications.h"

#include <string>

#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {
namespace {

// Kept by the "closed" connection; the reference keeps the application alive until the
// notification is done with.
struct Sent {
  Object<GApplication> application;
  std::string id;
};

// The page closed it, or the page went.
void on_closed(WebKitNotification*, gpointer data) {
  const auto& sent = *static_cast<Sent*>(data);
  g_application_withdraw_notification(sent.application.get(), sent.id.c_str());
}

// TRUE tells the engine that the notification is handled, so its default handler does not run,
// even where there is no bus and nothing is shown.
gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  auto* application = G_APPLICATION(data);
  // Without a session bus there is no notification service to send to.
  if (!g_application_get_dbus_connection(application))
    return TRUE;
  const Object<GNotification> shown(
      g_notification_new(webkit_notification_get_title(notification)));
  g_notification_set_body(shown.get(), webkit_notification_get_body(notification));
  g_notification_set_default_action(shown.get(), "app.present");
  // The engine's number 7 gives page-7. The same text must be used to withdraw it, so it moves
  // into the closing handler's data only after the sending.
  auto id = "page-" + std::to_string(webkit_notification_get_id(notification));
  g_application_send_notification(application, id.c_str(), shown.get());
  connect(notification, "closed", G_CALLBACK(on_closed),
          Sent{Object<GApplication>(G_APPLICATION(g_object_ref(application))), std::move(id)});
  return TRUE;
}

void on_initialize_permissions(WebKitWebContext* context, gpointer data) {
  const auto& own = *static_cast<Origin*>(data);
  WebKitSecurityOrigin* origin = webkit_security_origin_new(own.scheme.c_str(), own.host.c_str(),
                                                            static_cast<guint16>(own.port));
  GList* allowed = g_list_prepend(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  // This frees the list's links but not the origin, whose reference is given back on its own.
  g_list_free(allowed);
  webkit_security_origin_unref(origin);
}

}  // namespace

void allow_notifications_from(WebKitWebContext* context, const Origin& own) {
  connect(context, "initialize-notification-permissions", G_CALLBACK(on_initialize_permissions),
          own);
}

// The application is passed without a reference, so it has to outlive the connection.
void send_notifications_to_desktop(WebKitWebView* view, GApplication* application) {
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), application);
}

}  // namespace shell::gtk

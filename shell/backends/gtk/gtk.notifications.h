#pragma once
// The page's notifications on the desktop: sent through the desktop's notification service as
// the application's own (GNotification); clicking one brings the app's window forward through
// the application's "present" action (gtk.actions.h).

#include <webkit2/webkit2.h>

#include "shell/commands/origin.h"

namespace shell::gtk {

// Pages on `own` may notify from the start, as in a browser that the user once told yes: they
// need not ask during a user gesture, and Notification.permission says "granted". Before the
// context's first web view.
void allow_notifications_from(WebKitWebContext* context, const Origin& own);

// From now on the notifications that pages in `view` show go to the desktop as `application`'s.
// Which pages may show any is the permission handler's decision (gtk.webview.h).
void send_notifications_to_desktop(WebKitWebView* view, GApplication* application);

}  // namespace shell::gtk

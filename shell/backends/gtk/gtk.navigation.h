#pragma once
// The window has no address bar, so the View menu offers the way back that a
// browser has: Reload, Back and Forward.

#include <webkit2/webkit2.h>

namespace shell::gtk {

// Adds "reload", "back" and "forward" to `actions`; Back and Forward are
// disabled while there is nowhere to go.
void add_navigation_actions(GActionMap* actions, WebKitWebView* view);

}  // namespace shell::gtk

#pragma once
// Something dropped on the window that the page does not take itself (a file
// from the file manager, a link from a browser) makes the engine load it in
// place of the page. The window has no address bar to come back by, so that
// load is refused and the page stays.

#include <webkit2/webkit2.h>

namespace shell::gtk {

// Remembers the addresses dropped on `view` and refuses the engine's load of
// one: a navigation that neither a link nor a form started
// (gtk.view_events.h).
void watch_drops(WebKitWebView* view);

}  // namespace shell::gtk

#pragma once
// The window's page through what a long live event throws at it: the web
// engine's content process ending (a crash, an out-of-memory kill) and a site
// that cannot be reached.

#include <webkit2/webkit2.h>

#include <string>

namespace shell::gtk {

// From now on, for as long as `view` lives: when its content process ends, the
// page is loaded again, and once that has happened three times within a
// minute, a built-in page says that the page stopped. When its page fails to
// load, a built-in page says why, and the page is loaded again when the
// network comes back, and otherwise after a growing interval.
void keep_page_going(WebKitWebView* view, std::string product_name);

}  // namespace shell::gtk

#pragma once
// What the window's own pages say when a load fails or the page keeps
// stopping, in the engine's terms. They are loaded as about:blank documents,
// which the bridge refuses like any page that is not one of the app's own.

#include <webkit2/webkit2.h>

#include <string>

#include "shell/pages/builtin_page.h"

namespace shell::gtk {

// A main-frame load of `address` failed with `error`; the app loads it again by
// itself when `retried`.
BuiltinPage unreachable_page(std::string address, const GError& error, bool retried);

// A main-frame load of `address` was stopped because the site's certificate
// has `errors`.
BuiltinPage untrusted_site_page(std::string address, GTlsCertificateFlags errors);

// The content process of the page at `address` kept ending, so the app stopped
// reloading it.
BuiltinPage stopped_page(std::string address);

}  // namespace shell::gtk

#pragma once
// The pages the window shows by itself when it cannot show the app's page. They
// are plain HTML with their style and the app icon inline, so they need no
// network, and are loaded as about:blank documents, which the bridge refuses
// like any page that is not one of the app's own.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace shell::gtk {

struct BuiltinPage {
  std::string heading;  // also the document's title
  std::string message;  // what happened, in plain words
  std::string note;     // what the app does about it
  std::string address;  // the page it stands in for; "Try again" goes there
  std::string detail;   // the engine's own words, when there are any
};

// A main-frame load of `address` failed with `error`.
BuiltinPage unreachable_page(std::string address, const GError& error);

// A main-frame load of `address` was stopped because the site's certificate
// has `errors`.
BuiltinPage untrusted_site_page(std::string address, GTlsCertificateFlags errors);

// The content process of the page at `address` kept ending, so the app stopped
// reloading it.
BuiltinPage stopped_page(std::string address);

// The page as a document of its own; every text is shown as text.
std::string builtin_page_html(const BuiltinPage& page, std::string_view product_name);

}  // namespace shell::gtk

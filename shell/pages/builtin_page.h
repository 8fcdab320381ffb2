#pragma once
// A page the window shows by itself when it cannot show the app's page. It is
// plain HTML with its style and the app icon inline, so it needs no network.

#include <string>
#include <string_view>

namespace shell {

struct BuiltinPage {
  std::string heading;  // also the document's title
  std::string message;  // what happened, in plain words
  std::string note;     // what the app does about it
  std::string address;  // the page it stands in for; "Try again" goes there
  std::string detail;   // the engine's own words, when there are any
};

// The page as a document of its own; every text is shown as text.
std::string builtin_page_html(const BuiltinPage& page, std::string_view product_name);

}  // namespace shell

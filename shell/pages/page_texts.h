#pragma once
// The built-in pages' HTML template and the app icon, compiled in from
// builtin_page.html and icons/source.svg.

#include <string_view>

namespace shell {

// Placeholders "{{name}}" stand for the page's texts and the icon.
extern const std::string_view builtin_page_template;
extern const std::string_view app_icon_svg;

}  // namespace shell

#pragma once
// The built-in pages' HTML template, the app's stylesheet and the app icon,
// compiled in from builtin_page.html, look.css and icons/source.svg.

#include <string_view>

namespace shell {

// Placeholders "{{name}}" stand for the page's texts, the stylesheet and the icon.
extern const std::string_view builtin_page_template;
extern const std::string_view app_look_css;
extern const std::string_view app_icon_svg;

}  // namespace shell

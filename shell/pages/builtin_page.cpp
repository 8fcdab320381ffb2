/*
 * Fills the built-in HTML template with a page's texts, the stylesheet and the icon. The texts are
 * escaped first and then put in by a single pass over the template, so a text can bring in neither
 * markup nor a placeholder.
 */
#include "shell/pages/builtin_page.h"

#include <utility>
#include <vector>

#include "shell/pages/page_texts.h"

namespace shell {
namespace {

std::string escaped(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    // Each input character is handled once, so the ampersands of the replacements are not escaped
    // again: "a<b&c" gives "a&lt;b&amp;c".
    switch (c) {
      case '&':
        result += "&amp;";
        break;
      case '<':
        result += "&lt;";
        break;
      case '>':
        result += "&gt;";
        break;
      case '"':
        result += "&quot;";
        break;
      case '\'':
        result += "&#39;";
        break;
      default:
        result += c;
    }
  }
  return result;
}

using Values = std::vector<std::pair<std::string_view, std::string>>;

// One pass over the template, so that nothing a value brings in is read as a
// placeholder.
std::string filled(std::string_view text, const Values& values) {
  std::string result;
  for (;;) {
    const auto open = text.find("{{");
    const auto close = text.find("}}", open);
    // A "{{" that is never closed ends the loop and stays in the page as it is.
    if (open == std::string_view::npos || close == std::string_view::npos)
      break;
    result += text.substr(0, open);
    const auto name = text.substr(open + 2, close - open - 2);
    // A name without a value adds nothing, so its placeholder vanishes.
    for (const auto& [placeholder, value] : values) {
      if (placeholder == name)
        result += value;
    }
    text.remove_prefix(close + 2);
  }
  result += text;
  return result;
}

}  // namespace

std::string builtin_page_html(const BuiltinPage& page, std::string_view product_name) {
  // The stylesheet and the icon go in unescaped because they must work as markup.
  const Values values = {
      {"look", std::string(app_look_css)}, {"icon", std::string(app_icon_svg)},
      {"product", escaped(product_name)},  {"heading", escaped(page.heading)},
      {"message", escaped(page.message)},  {"note", escaped(page.note)},
      {"address", escaped(page.address)},  {"detail", escaped(page.detail)},
  };
  return filled(builtin_page_template, values);
}

}  // namespace shell

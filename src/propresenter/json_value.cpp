#include "src/propresenter/json_value.h"

#include <algorithm>
#include <string>

#include "shell/commands/json_input.h"
#include "src/propresenter/utf8.h"

namespace propresenter {
namespace {

using nlohmann::json;

// "at line L column C" for a 0-based byte offset; both numbers count from 1.
std::string position_text(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  const std::size_t line_start = before.rfind('\n') + 1;  // npos + 1 == 0
  return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start + 1);
}

// Offset of the bracket that opens nesting level `level`. Only asked about a prefix the reader has
// accepted, so strings are well formed up to that point.
std::size_t offset_of_level(std::string_view json_text, int level) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    const char c = json_text[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth == level)
        return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return json_text.size();
}

// The reader's text without its "[json.exception...] " tag, its "parse error at line L, column
// C: " lead-in and its quote of the bytes it last read, which can be long and can end inside a
// character. The position is added in one form for every fault.
std::string reader_description(std::string_view what, const std::string& last_read) {
  const auto tag_end = what.find("] ");
  std::string text(tag_end == std::string_view::npos ? what : what.substr(tag_end + 2));
  if (text.starts_with("parse error"))
    text.erase(0, text.find(": ") + 2);
  const std::string quote = "; last read: '" + last_read + "'";
  if (const auto at = text.find(quote); at != std::string::npos)
    text.erase(at, quote.size());
  return text;
}

// Builds the value like the reader's own tree builder, but stops past the nesting the app reads
// and keeps the fault instead of throwing it.
class BoundedTreeBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  explicit BoundedTreeBuilder(json& root) : json_sax_dom_parser(root, false) {}

  bool start_object(std::size_t size) {
    return deeper() && json_sax_dom_parser::start_object(size);
  }
  bool start_array(std::size_t size) { return deeper() && json_sax_dom_parser::start_array(size); }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }
  bool parse_error(std::size_t position, const std::string& last_read,
                   const json::exception& error) {
    // The reader counts bytes read, the faulty one included.
    fault_offset_ = position > 0 ? position - 1 : 0;
    fault_ = reader_description(error.what(), last_read);
    return false;
  }

  std::string fault(std::string_view body) const {
    if (too_deep_) {
      return "nesting deeper than " + std::to_string(shell::max_json_nesting) + " levels" +
             position_text(body, offset_of_level(body, shell::max_json_nesting + 1));
    }
    return fault_ + position_text(body, fault_offset_);
  }

 private:
  bool deeper() {
    too_deep_ = ++depth_ > shell::max_json_nesting;
    return !too_deep_;
  }

  int depth_ = 0;
  bool too_deep_ = false;
  std::string fault_;
  std::size_t fault_offset_ = 0;
};

}  // namespace

shell::Result<json> parse_json_value(std::string_view text) {
  const std::string decoded = replace_invalid_utf8(text);
  json value;
  BoundedTreeBuilder builder(value);
  if (!json::sax_parse(decoded, &builder))
    return shell::fail("parse JSON: " + builder.fault(decoded));
  // A NUL after the value is trailing text like any other.
  if (const auto nul = shell::first_nul(decoded); nul != std::string::npos) {
    return shell::fail(
        "parse JSON: syntax error while parsing value - invalid literal; expected "
        "end of input" +
        position_text(decoded, nul));
  }
  return value;
}

}  // namespace propresenter

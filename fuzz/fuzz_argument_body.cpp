// The fast route for argument bodies against the general one. For every text: decode_byte_array
// must take exactly the JSON arrays of integers 0 to 255; parse_argument_body must give the same
// value as the JSON reader (with its byte arrays read back as arrays); and the `bytes` argument
// must come out the same, or be refused alike, whichever route decoded the body (bodies nested
// deeper than 128 levels are refused).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/commands/argument_body.h"
#include "shell/commands/arguments.h"

namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fault(const char* what, std::string_view input) {
  std::fprintf(stderr, "%s for: %.*s\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

// The array rule applied to a value of the JSON reader.
std::optional<Bytes> as_bytes(const json& value) {
  if (!value.is_array())
    return std::nullopt;
  Bytes bytes;
  for (const auto& element : value) {
    if (!element.is_number_integer() || element.get<std::int64_t>() < 0 ||
        element.get<std::int64_t>() > 255) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
  }
  return bytes;
}

// Byte arrays are held as binary values; the page wrote arrays.
json without_binary(const json& value) {
  if (value.is_binary())
    return json(std::vector<int>(value.get_binary().begin(), value.get_binary().end()));
  if (!value.is_object())
    return value;
  json object = json::object();
  for (const auto& [key, member] : value.items())
    object[key] = without_binary(member);
  return object;
}

int depth(const json& value) {
  int deepest = 0;
  if (!value.is_structured())
    return 0;
  for (const auto& member : value)
    deepest = std::max(deepest, depth(member));
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The general route: the JSON reader on the whole text. No JSON text holds a NUL byte, which
  // the reader would take for the end of its input.
  const json general = text.find('\0') == std::string_view::npos ? json::parse(text, nullptr, false)
                                                                 : json(json::value_t::discarded);

  if (shell::decode_byte_array(text) != (general.is_discarded() ? std::nullopt : as_bytes(general)))
    fault("decode_byte_array disagrees with the JSON reader", text);

  const json fast = shell::parse_argument_body(text);
  if (fast.is_discarded() != general.is_discarded())
    fault("parse_argument_body accepts differently", text);
  if (!fast.is_discarded() && without_binary(fast) != general)
    fault("parse_argument_body reads a different value", text);

  const shell::Body body{std::string(text)};
  const auto decoded = shell::Arguments("save_png_with_dialog", body).bytes("bytes");
  // Arguments nested deeper than 128 levels are refused whole.
  std::optional<Bytes> expected;
  if (general.is_object() && general.contains("bytes") && depth(general) <= 128)
    expected = as_bytes(general.at("bytes"));
  if (decoded.ok() != expected.has_value() || (decoded.ok() && *decoded != *expected))
    fault("the bytes argument differs from the general route", text);
  return 0;
}

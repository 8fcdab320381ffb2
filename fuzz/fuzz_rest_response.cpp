// A REST peer's response bytes: parse_rest_response against the JSON reader on the body as
// http_body frames it. The verdicts must agree (with the 128-level limit applied to the reader's
// value), a value must be the reader's value and write itself out as valid JSON that reads back the
// same, and every fault must carry its position.

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "src/propresenter/http_body.h"
#include "src/propresenter/rest_response.h"
#include "src/propresenter/utf8.h"

namespace {

using fuzz::fault;
using fuzz::valid_utf8;
using nlohmann::json;

std::string ascii_only(std::string_view text) {
  std::string ascii;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80)
      ascii += c;
  }
  return ascii;
}

int depth(const json& value) {
  int deepest = 0;
  if (value.is_structured()) {
    for (const auto& member : value)
      deepest = std::max(deepest, depth(member));
    return deepest + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view received(reinterpret_cast<const char*>(data), size);

  // Replacement keeps every ASCII byte, yields valid UTF-8 and leaves valid UTF-8 alone.
  const std::string text = propresenter::replace_invalid_utf8(received);
  if (!valid_utf8(text) || ascii_only(text) != ascii_only(received) ||
      (valid_utf8(received) && text != received)) {
    fault("replace_invalid_utf8 broke the text");
  }

  const auto result = propresenter::parse_rest_response(received);
  const auto header_end = received.find("\r\n\r\n");
  const auto sent_body = propresenter::http_body(received);
  if (header_end == std::string_view::npos && sent_body)
    fault("a response without an empty line has a body");
  // De-chunking only ever drops bytes that followed the header.
  if (sent_body && sent_body->size() > received.size() - header_end - 4)
    fault("the body is longer than what followed the header");
  if (!sent_body) {
    if (result || result.error() != "malformed HTTP response")
      fault("a response without a body was not refused as malformed");
    return 0;
  }
  const std::string body = propresenter::replace_invalid_utf8(*sent_body);
  // No JSON text holds a NUL byte, which the reader would take for the end of its input.
  const json general = body.find('\0') == std::string::npos ? json::parse(body, nullptr, false)
                                                            : json(json::value_t::discarded);
  const bool acceptable = !general.is_discarded() && depth(general) <= 128;
  if (result.ok() != acceptable)
    fault(result ? "accepted a body the reader refuses" : "refused a good body: " + result.error());

  if (result) {
    if (*result != general)
      fault("the value differs from the reader's");
    const auto written = result->dump();  // throws on text that is not valid UTF-8
    if (json::parse(written) != *result)
      fault("the value does not read back the same");
    return 0;
  }
  static const std::regex form(R"(^parse JSON: .+ at line ([0-9]+) column ([0-9]+)$)");
  std::smatch match;
  if (!std::regex_match(result.error(), match, form))
    fault("fault without its position: " + result.error());
  const auto lines = 1 + std::count(body.begin(), body.end(), '\n');
  if (std::stol(match[1]) < 1 || std::stol(match[1]) > lines || std::stol(match[2]) < 1 ||
      std::stoul(match[2]) > body.size() + 1) {
    fault("position outside the body: " + result.error());
  }
  return 0;
}

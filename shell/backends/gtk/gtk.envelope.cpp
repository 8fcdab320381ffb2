/*
 * Splits a page's forwarded call into key, page address, command and typed body, builds the
 * reply's text, and compares page origins. Parsing takes three fields off the front and leaves the
 * remainder as the body, so newlines inside the body survive. A request that breaks the form at
 * one of the checked steps gives a failure, not a partial result.
 */
#include "shell/backends/gtk/gtk.envelope.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "shell/origin.h"

namespace shell::gtk {
namespace {

// Takes the text up to the next newline off the front of `rest`.
std::optional<std::string_view> next_field(std::string_view& rest) {
  const auto newline = rest.find('\n');
  if (newline == std::string_view::npos)
    return std::nullopt;
  const auto field = rest.substr(0, newline);
  rest.remove_prefix(newline + 1);
  return field;
}

Result<Body> decode_body(std::string_view kind_and_body) {
  if (kind_and_body.empty())
    return fail("invalid bridge request");
  const auto body = kind_and_body.substr(1);
  switch (kind_and_body.front()) {
    case 'j':
      return Body(std::string(body));
    case 'b': {
      // g_base64_decode needs a terminated string.
      const std::string text(body);
      gsize size = 0;
      guchar* bytes = g_base64_decode(text.c_str(), &size);
      RawBody raw{std::vector<std::uint8_t>(bytes, bytes + size)};
      g_free(bytes);
      return Body(std::move(raw));
    }
    default:
      return fail("invalid bridge request");
  }
}

}  // namespace

// For example, the four fields k, p, "open" and j{} give the key k, the page address p, the
// command open without its quotes, and a text body {}.
Result<BridgeRequest> parse_bridge_request(std::string_view text) {
  auto rest = text;
  const auto key = next_field(rest);
  const auto page_url = next_field(rest);
  const auto command_json = next_field(rest);
  if (!key || !page_url || !command_json)
    return fail("invalid bridge request");

  // With exceptions off, malformed JSON gives a discarded value, which is not a string either, so
  // the one check below catches both.
  const auto command = nlohmann::json::parse(*command_json, nullptr, false);
  if (!command.is_string())
    return fail("invalid bridge request");
  auto body = decode_body(rest);
  if (!body)
    return Failure{std::move(body).error()};
  return BridgeRequest{std::string(*key), std::string(*page_url), command.get<std::string>(),
                       std::move(body.value())};
}

std::string bridge_reply(const Answer& answer) {
  return (answer.ok ? "1" : "0") + answer.json;
}

bool same_page_origin(std::string_view first, std::string_view second) {
  const auto first_origin = origin_of(first);
  const auto second_origin = origin_of(second);
  if (!first_origin && !second_origin)
    return first == second;
  // If just one address has an origin, an empty optional is compared with a filled one, which is
  // false.
  return first_origin == second_origin;
}

}  // namespace shell::gtk

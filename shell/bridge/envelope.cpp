/*
 * Reads a page's request string into its parts and writes the reply string. parse_bridge_request
 * takes three fields off the front of one shrinking view, then split_body picks the reading of the
 * remainder by its kind letter. JSON is parsed with exceptions off, so malformed text shows up as
 * a value that is not a string and ends in the same error as a missing field.
 */
#include "shell/bridge/envelope.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace shell {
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

// The JSON text up to the first newline, then each member sent as bytes as two
// lines: its name as a JSON string, and its base64.
Result<Body> split_json_with_bytes(std::string_view body) {
  auto rest = body;
  const auto json = next_field(rest);
  if (!json)
    return fail(std::string(invalid_bridge_request));
  JsonWithBytes split{std::string(*json), {}};
  while (true) {
    const auto name = next_field(rest);
    if (!name)
      return fail(std::string(invalid_bridge_request));
    // The last base64 has no newline after it. In `{}\n"a"\nAAAA`, once the name is taken the rest
    // is `AAAA`, so the loop ends with one member. A trailing newline would make it look for
    // another name and fail, as does JSON text with no member after it.
    const auto last = rest.find('\n') == std::string_view::npos;
    const auto base64 = last ? rest : *next_field(rest);
    const auto key = nlohmann::json::parse(*name, nullptr, false);
    if (!key.is_string())
      return fail(std::string(invalid_bridge_request));
    split.base64_members.emplace_back(key.get<std::string>(), std::string(base64));
    if (last)
      return Body(std::move(split));
  }
}

Result<Body> split_body(std::string_view kind_and_body) {
  if (kind_and_body.empty())
    return fail(std::string(invalid_bridge_request));
  const auto body = kind_and_body.substr(1);
  switch (kind_and_body.front()) {
    case 'j':
      return Body(std::string(body));
    case 'b':
      return Body(RawBody{std::string(body)});
    case 'm':
      return split_json_with_bytes(body);
    default:
      return fail(std::string(invalid_bridge_request));
  }
}

}  // namespace

Result<BridgeRequest> parse_bridge_request(std::string_view text) {
  auto rest = text;
  const auto caller = next_field(rest);
  const auto call_id = next_field(rest);
  const auto command_json = next_field(rest);
  // An empty caller is accepted, an empty call id is not. Digits alone keep the id free of
  // anything that could blur the reply it is echoed in.
  if (!caller || !call_id || !command_json || call_id->empty() ||
      call_id->find_first_not_of("0123456789") != std::string_view::npos) {
    return fail(std::string(invalid_bridge_request));
  }

  const auto command = nlohmann::json::parse(*command_json, nullptr, false);
  if (!command.is_string())
    return fail(std::string(invalid_bridge_request));
  auto body = split_body(rest);
  if (!body)
    return Failure{std::move(body).error()};
  return BridgeRequest{std::string(*caller), std::string(*call_id), command.get<std::string>(),
                       std::move(body.value())};
}

std::string bridge_reply(std::string_view call_id, const Answer& answer) {
  std::string reply(call_id);
  // The JSON text is appended as it stands: call 7 answered with `true` gives `7\n1true`.
  reply += answer.ok ? "\n1" : "\n0";
  return reply + answer.json;
}

}  // namespace shell

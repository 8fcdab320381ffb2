#include "shell/bridge/envelope.h"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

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

// Base64 as btoa and Uint8Array.prototype.toBase64 write it: the standard
// alphabet, padded to a multiple of four characters.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  static constexpr auto values = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
      values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return values;
  }();
  if (text.size() % 4 != 0)
    return std::nullopt;
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 - padding);
  std::uint8_t* out = bytes.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t whole = padding ? text.size() - 4 : text.size();
  for (std::size_t at = 0; at < whole; at += 4, out += 3) {
    const int a = values[in[at]], b = values[in[at + 1]], c = values[in[at + 2]],
              d = values[in[at + 3]];
    if ((a | b | c | d) < 0)
      return std::nullopt;
    const auto group = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
    out[0] = static_cast<std::uint8_t>(group >> 16);
    out[1] = static_cast<std::uint8_t>(group >> 8);
    out[2] = static_cast<std::uint8_t>(group);
  }
  if (padding) {
    const int a = values[in[whole]], b = values[in[whole + 1]];
    const int c = padding == 1 ? values[in[whole + 2]] : 0;
    if ((a | b | c) < 0)
      return std::nullopt;
    const auto group = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6);
    out[0] = static_cast<std::uint8_t>(group >> 16);
    if (padding == 1)
      out[1] = static_cast<std::uint8_t>(group >> 8);
  }
  return bytes;
}

// The JSON text up to the first newline, then each member sent as bytes as two
// lines: its name as a JSON string, and its base64.
Result<Body> decode_json_with_bytes(std::string_view body) {
  auto rest = body;
  const auto json = next_field(rest);
  if (!json)
    return fail("invalid bridge request");
  JsonWithBytes decoded{std::string(*json), {}};
  while (true) {
    const auto name = next_field(rest);
    if (!name)
      return fail("invalid bridge request");
    const auto last = rest.find('\n') == std::string_view::npos;
    const auto encoded = last ? rest : *next_field(rest);
    const auto key = nlohmann::json::parse(*name, nullptr, false);
    auto bytes = decode_base64(encoded);
    if (!key.is_string() || !bytes)
      return fail("invalid bridge request");
    decoded.byte_members.emplace_back(key.get<std::string>(), std::move(*bytes));
    if (last)
      return Body(std::move(decoded));
  }
}

Result<Body> decode_body(std::string_view kind_and_body) {
  if (kind_and_body.empty())
    return fail("invalid bridge request");
  const auto body = kind_and_body.substr(1);
  switch (kind_and_body.front()) {
    case 'j':
      return Body(std::string(body));
    case 'b': {
      auto bytes = decode_base64(body);
      if (!bytes)
        return fail("invalid bridge request");
      return Body(RawBody{std::move(*bytes)});
    }
    case 'm':
      return decode_json_with_bytes(body);
    default:
      return fail("invalid bridge request");
  }
}

}  // namespace

Result<BridgeRequest> parse_bridge_request(std::string_view text) {
  auto rest = text;
  const auto key = next_field(rest);
  const auto page_url = next_field(rest);
  const auto call_id = next_field(rest);
  const auto command_json = next_field(rest);
  if (!key || !page_url || !call_id || !command_json || call_id->empty() ||
      call_id->find_first_not_of("0123456789") != std::string_view::npos) {
    return fail("invalid bridge request");
  }

  const auto command = nlohmann::json::parse(*command_json, nullptr, false);
  if (!command.is_string())
    return fail("invalid bridge request");
  auto body = decode_body(rest);
  if (!body)
    return Failure{std::move(body).error()};
  return BridgeRequest{std::string(*key), std::string(*page_url), std::string(*call_id),
                       command.get<std::string>(), std::move(body.value())};
}

std::string bridge_reply(std::string_view call_id, const Answer& answer) {
  std::string reply(call_id);
  reply += answer.ok ? "\n1" : "\n0";
  return reply + answer.json;
}

}  // namespace shell

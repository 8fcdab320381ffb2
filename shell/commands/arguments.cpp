/*
 * Turns a command's body into one JSON value and gives out its members, converted to the kind
 * asked for, or the text that refuses the call. decode_body chooses the route by the form of the
 * body. Each reader finds its key through member, which works on the one decoded body they share,
 * and checks the kind before converting. Byte arrays stay binary inside; value() and the error
 * texts present them as arrays again.
 */
#include "shell/commands/arguments.h"

#include <algorithm>

#include "shell/commands/argument_body.h"
#include "shell/commands/base64.h"
#include "shell/commands/json_input.h"

namespace shell {
namespace {

// Byte arrays are held as binary values, but to the page they are arrays.
nlohmann::json as_page_wrote_it(const nlohmann::json& value) {
  // Only the value itself is tested, since binary values stand as direct members of the body and
  // not deeper.
  if (!value.is_binary())
    return value;
  return nlohmann::json(std::vector<int>(value.get_binary().begin(), value.get_binary().end()));
}

std::string kind_of(const nlohmann::json& value) {
  // Tested first, as type_name would say "binary", a kind the page never sent.
  if (value.is_binary())
    return "array";
  if (value.is_number_integer())
    return "integer `" + value.dump() + "`";
  if (value.is_number_float())
    return "floating point `" + value.dump() + "`";
  if (value.is_string())
    return "string " + value.dump();
  return value.type_name();
}

std::string mismatch(const nlohmann::json& value, std::string_view expected) {
  return "expected " + std::string(expected) + ", found " + kind_of(value);
}

// Members sent as bytes, put into the JSON object they belong to.
nlohmann::json with_byte_members(nlohmann::json value, const JsonWithBytes& body) {
  // Indexing by name would throw on a discarded value and turn a null into an object, so such
  // bodies pass through unchanged.
  if (!value.is_object())
    return value;
  for (const auto& [name, base64] : body.base64_members) {
    auto bytes = decode_base64(base64);
    // One undecodable member discards the whole body, so the other keys are then reported as
    // missing too.
    if (!bytes)
      return nlohmann::json(nlohmann::json::value_t::discarded);
    value[name] = nlohmann::json::binary(std::move(*bytes));
  }
  return value;
}

DecodedBody decode_text(std::string_view text) {
  // Counted on the text, before any nested value is built: 128 levels pass, 129 set too_deep.
  if (nested_deeper_than(text, max_json_nesting))
    return {nlohmann::json(nlohmann::json::value_t::discarded), false, true};
  return {parse_argument_body(text)};
}

}  // namespace

DecodedBody decode_body(const Body& body) {
  if (const auto* text = std::get_if<std::string>(&body))
    return decode_text(*text);
  if (const auto* with_bytes = std::get_if<JsonWithBytes>(&body)) {
    auto decoded = decode_text(with_bytes->json);
    decoded.value = with_byte_members(std::move(decoded.value), *with_bytes);
    return decoded;
  }
  // This copies the body read ahead; Arguments::decoded refers to it in place instead.
  if (const auto* decoded = std::get_if<std::shared_ptr<const DecodedBody>>(&body))
    return **decoded;
  // Only RawBody gets here, and its base64 stays undecoded.
  return {nlohmann::json(nlohmann::json::value_t::discarded), true};
}

bool decodes_slowly(const Body& body) {
  if (const auto* text = std::get_if<std::string>(&body))
    return text->size() > 64 * 1024;
  return std::holds_alternative<JsonWithBytes>(body);
}

// Keeps a reference to `body`, which must outlive this object; the name is copied.
Arguments::Arguments(std::string_view command, const Body& body) : command_(command), body_(body) {}

Failure Arguments::invalid(std::string_view key, std::string_view reason) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ +
              "`: " + std::string(reason));
}

const DecodedBody& Arguments::decoded() const {
  if (const auto* ahead = std::get_if<std::shared_ptr<const DecodedBody>>(&body_))
    return **ahead;
  // Filled on first use without a lock, so two threads must not make the first read of one object
  // together.
  if (!decoded_)
    decoded_ = decode_body(body_);
  return *decoded_;
}

Result<const nlohmann::json*> Arguments::member(std::string_view key) const {
  const auto& body = decoded();
  // Raw and too-deep bodies hold a discarded value, so both are tested before the lookup, which
  // would call the key missing.
  if (body.raw) {
    return invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
  }
  if (body.too_deep)
    return invalid(key, "nesting deeper than " + std::to_string(max_json_nesting) + " levels");
  if (body.value.is_object()) {
    const auto found = body.value.find(key);
    if (found != body.value.end())
      return &*found;
  }
  return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

template <class T>
Result<T> Arguments::typed(std::string_view key, bool (nlohmann::json::*is)() const noexcept,
                           std::string_view expected) const {
  auto found = member(key);
  if (!found)
    return Failure{std::move(found).error()};
  // Must come before get, which converts between number kinds without complaint.
  if (!((**found).*is)())
    return invalid(key, mismatch(**found, expected));
  return (*found)->get<T>();
}

Result<std::string> Arguments::string(std::string_view key) const {
  return typed<std::string>(key, &nlohmann::json::is_string, "a string");
}

// 5.0 is a float and -1 a signed integer, so both are refused.
Result<std::uint64_t> Arguments::unsigned_integer(std::string_view key) const {
  return typed<std::uint64_t>(key, &nlohmann::json::is_number_unsigned, "an unsigned integer");
}

Result<nlohmann::json> Arguments::value(std::string_view key) const {
  auto found = member(key);
  if (!found)
    return Failure{std::move(found).error()};
  return as_page_wrote_it(**found);
}

Result<std::vector<std::uint8_t>> Arguments::bytes(std::string_view key) const {
  auto found = member(key);
  if (!found)
    return Failure{std::move(found).error()};
  const auto& array = **found;
  if (array.is_binary())
    return std::vector<std::uint8_t>(array.get_binary());
  if (!array.is_array())
    return invalid(key, mismatch(array, "an array of integers from 0 to 255"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(array.size());
  // Reached by arrays that did not become binary; [1, 300] fails at its second element, and the
  // text names 300.
  for (const auto& element : array) {
    if (!element.is_number_integer())
      return invalid(key, mismatch(element, "an integer from 0 to 255"));
    // An unsigned number too large for int64 turns negative here, 18446744073709551615 into -1, so
    // the range test still refuses it.
    const auto number = element.get<std::int64_t>();
    if (number < 0 || number > 255) {
      return invalid(key, mismatch(element, "an integer from 0 to 255"));
    }
    bytes.push_back(static_cast<std::uint8_t>(number));
  }
  return bytes;
}

}  // namespace shell

/*
 * Reads a command's arguments out of its body on demand. The first read that needs the JSON parses
 * it into parsed_, and later reads reuse that result. The accessors reach a value through member,
 * which relies on object to turn away bodies that cannot hold named values. Members that arrived
 * as bytes beside the JSON are looked up first, so they win over a JSON member of the same name.
 * Every refusal is worded by invalid.
 */
#include "shell/arguments.h"

#include <algorithm>

#include "shell/argument_body.h"

namespace shell {
namespace {

// Far beyond what any command's arguments need.
constexpr int max_nesting = 128;

// Byte arrays are held as binary values, but to the page they are arrays.
nlohmann::json as_page_wrote_it(const nlohmann::json& value) {
  if (!value.is_binary())
    return value;
  // A plain vector of numbers becomes a JSON array, so the bytes 1 and 255 come back as [1,255].
  return nlohmann::json(std::vector<int>(value.get_binary().begin(), value.get_binary().end()));
}

std::string kind_of(const nlohmann::json& value) {
  // Tested first because type_name would answer "binary", a type the page never sent.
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

}  // namespace

// The command name is copied but the body is only referenced, so the body must outlive this
// object.
Arguments::Arguments(std::string_view command, const Body& body) : command_(command), body_(body) {}

Failure Arguments::invalid(std::string_view key, std::string_view reason) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ +
              "`: " + std::string(reason));
}

Result<nlohmann::json*> Arguments::object(std::string_view key) const {
  if (std::holds_alternative<RawBody>(body_)) {
    return invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
  }
  if (!parsed_) {
    const auto* with_bytes = std::get_if<JsonWithBytes>(&body_);
    // With raw bodies already turned away, what is not JsonWithBytes must be the text itself;
    // std::get throws on anything else.
    const auto& text = with_bytes ? with_bytes->json : std::get<std::string>(body_);
    // Values are copied and written out by recursion, one level of the stack per level of
    // nesting, so a deep enough body from a page would overflow the stack.
    too_deep_ = nested_deeper_than(text, max_nesting);
    // A discarded value fills parsed_ for a body that is too deep, so the text is neither parsed
    // nor measured again for the next key.
    parsed_ =
        too_deep_ ? nlohmann::json(nlohmann::json::value_t::discarded) : parse_argument_body(text);
  }
  // Must come before the object test: a discarded value is no object either, and would be reported
  // as a missing key.
  if (too_deep_)
    return invalid(key, "nesting deeper than " + std::to_string(max_nesting) + " levels");
  if (!parsed_->is_object())
    return invalid(key, "command " + command_ + " missing required key " + std::string(key));
  return &*parsed_;
}

const std::vector<std::uint8_t>* Arguments::sent_as_bytes(std::string_view key) const {
  const auto* with_bytes = std::get_if<JsonWithBytes>(&body_);
  if (!with_bytes)
    return nullptr;
  const auto& members = with_bytes->byte_members;
  // Searched from the end: with entries a, b, a, a lookup of a gives the third.
  for (auto member = members.rbegin(); member != members.rend(); ++member) {
    if (member->first == key)
      return &member->second;
  }
  return nullptr;
}

Result<const nlohmann::json*> Arguments::member(std::string_view key) const {
  auto object = this->object(key);
  if (!object)
    return Failure{std::move(object).error()};
  // Sent as bytes, it reads as the byte array the fast route makes of an array.
  if (const auto* bytes = sent_as_bytes(key)) {
    // Indexing adds the key when the JSON lacks it and otherwise gives the existing value to
    // overwrite, which is why object hands out a mutable pointer.
    auto& slot = (**object)[std::string(key)];
    // Remembering placed keys limits the copy to the first read; later reads of the key return the
    // same slot.
    if (std::find(placed_.begin(), placed_.end(), key) == placed_.end()) {
      slot = nlohmann::json::binary(*bytes);
      placed_.emplace_back(key);
    }
    return &slot;
  }
  const auto found = (*object)->find(key);
  if (found == (*object)->end())
    return invalid(key, "command " + command_ + " missing required key " + std::string(key));
  return &*found;
}

template <class T>
Result<T> Arguments::typed(std::string_view key, bool (nlohmann::json::*is)() const noexcept,
                           std::string_view expected) const {
  auto found = member(key);
  if (!found)
    return Failure{std::move(found).error()};
  // The check has to precede get, which would turn 1.5 into 1 for an integer type and throw on a
  // string.
  if (!((**found).*is)())
    return invalid(key, mismatch(**found, expected));
  return (*found)->get<T>();
}

Result<std::string> Arguments::string(std::string_view key) const {
  return typed<std::string>(key, &nlohmann::json::is_string, "a string");
}

Result<std::uint64_t> Arguments::unsigned_integer(std::string_view key) const {
  // Passes only for numbers held as unsigned, so -1 or 5.0 is refused rather than converted.
  return typed<std::uint64_t>(key, &nlohmann::json::is_number_unsigned, "an unsigned integer");
}

Result<nlohmann::json> Arguments::value(std::string_view key) const {
  auto found = member(key);
  if (!found)
    return Failure{std::move(found).error()};
  return as_page_wrote_it(**found);
}

Result<std::vector<std::uint8_t>> Arguments::bytes(std::string_view key) const {
  // Image bytes sent as bytes are copied once, straight from the body.
  if (const auto* sent = sent_as_bytes(key)) {
    // Called only for its failure: a body that is too deep or not an object is refused here just
    // as in the other accessors.
    auto object = this->object(key);
    if (!object)
      return Failure{std::move(object).error()};
    return *sent;
  }
  auto found = member(key);
  if (!found)
    return Failure{std::move(found).error()};
  const auto& array = **found;
  // Bytes cannot be out of range, so this form skips the check of each element.
  if (array.is_binary())
    return std::vector<std::uint8_t>(array.get_binary());
  if (!array.is_array())
    return invalid(key, mismatch(array, "an array of integers from 0 to 255"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(array.size());
  for (const auto& element : array) {
    if (!element.is_number_integer())
      return invalid(key, mismatch(element, "an integer from 0 to 255"));
    // An unsigned value too large for the signed type wraps to a negative one, so
    // 18446744073709551615 reads as -1 and fails the range test below.
    const auto number = element.get<std::int64_t>();
    if (number < 0 || number > 255) {
      return invalid(key, mismatch(element, "an integer from 0 to 255"));
    }
    bytes.push_back(static_cast<std::uint8_t>(number));
  }
  return bytes;
}

}  // namespace shell

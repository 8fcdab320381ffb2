#include "shell/argument_body.h"

#include <bit>
#include <cstring>

namespace shell {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void skip_space(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_space(text[at]))
    ++at;
}

// The end of the JSON string that starts at `at` (just past its closing quote).
std::optional<std::size_t> string_end(std::string_view text, std::size_t at) {
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return std::nullopt;
}

// The end of the value that starts at `at`, found by matching brackets outside
// strings. The value itself is checked later by the JSON reader.
std::optional<std::size_t> value_end(std::string_view text, std::size_t at) {
  int depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      const auto end = string_end(text, at);
      if (!end)
        return std::nullopt;
      at = *end;
    } else if (c == '[' || c == '{') {
      ++depth;
      ++at;
    } else if (c == ']' || c == '}') {
      if (depth == 0)
        return at;
      --depth;
      ++at;
    } else if (c == ',' && depth == 0) {
      return at;
    } else {
      ++at;
    }
    if (depth == 0 && (c == '"' || c == ']' || c == '}'))
      return at;
  }
  return depth == 0 ? std::optional(at) : std::nullopt;
}

// One element of a byte array at `at`, read from four characters at once: the
// run of leading digits (1 to 3 of them, no leading zero) and its value, or
// nothing when the element is not that simple. Compressed image data makes
// the digit count random, so the loop must not branch on it.
struct Element {
  unsigned length;  // characters
  unsigned value;
};

std::optional<Element> element_of_four(const char* at) {
  std::uint32_t word;
  std::memcpy(&word, at, 4);  // little-endian: the first character is the low byte
  // A byte is a digit when its high nibble is 3 and adding 6 keeps it so.
  const std::uint32_t high = (word & 0xF0F0F0F0u) ^ 0x30303030u;
  const std::uint32_t above_nine = ((word + 0x06060606u) & 0xF0F0F0F0u) ^ 0x30303030u;
  const unsigned digits = static_cast<unsigned>(std::countr_zero(high | above_nine)) / 8;
  if (digits == 0 || digits > 3)
    return std::nullopt;
  const std::uint32_t values = word - 0x30303030u;  // borrows only run towards later bytes
  // Shifted so that hundreds, tens and units fill the three low bytes, with
  // zeros in front of a shorter number and what followed it shifted out.
  const std::uint32_t aligned = (values << (24 - 8 * digits)) & 0xFFFFFFu;
  const unsigned value = (aligned & 0xFF) * 100 + ((aligned >> 8) & 0xFF) * 10 + (aligned >> 16);
  if ((digits > 1 && (values & 0xFF) == 0) || value > 255)
    return std::nullopt;
  return Element{digits, value};
}

// The same, one character at a time, for the last few characters of the text.
std::optional<Element> element_near_end(std::string_view text, std::size_t at) {
  unsigned digits = 0;
  unsigned value = 0;
  for (; at + digits < text.size() && text[at + digits] >= '0' && text[at + digits] <= '9';
       ++digits) {
    if (digits == 3 || (digits == 1 && value == 0))
      return std::nullopt;
    value = value * 10 + static_cast<unsigned>(text[at + digits] - '0');
  }
  if (digits == 0 || value > 255)
    return std::nullopt;
  return Element{digits, value};
}

// The array of integers 0 to 255 that starts at `at`, leaving `at` just past
// its closing bracket; nothing, and `at` unchanged, when the value there is
// not exactly such an array.
std::optional<std::vector<std::uint8_t>> byte_array_at(std::string_view text, std::size_t& at) {
  std::size_t next = at;
  if (next == text.size() || text[next] != '[')
    return std::nullopt;
  ++next;
  std::vector<std::uint8_t> bytes;
  // An element takes at least two characters ("0,"), which bounds the count.
  bytes.reserve((text.size() - next) / 2 + 1);
  skip_space(text, next);
  if (next < text.size() && text[next] == ']') {
    at = next + 1;
    return bytes;
  }
  while (true) {
    skip_space(text, next);
    auto element = next + 4 <= text.size() ? element_of_four(text.data() + next)
                                           : element_near_end(text, next);
    // The JSON reader takes -0 for the integer 0.
    if (!element && text.substr(next, 2) == "-0")
      element = Element{2, 0};
    if (!element)
      return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(element->value));
    next += element->length;
    skip_space(text, next);
    if (next == text.size())
      return std::nullopt;
    if (text[next] == ']')
      break;
    if (text[next] != ',')
      return std::nullopt;
    ++next;
  }
  at = next + 1;
  return bytes;
}

// The top-level object, member by member; nothing when anything is unusual,
// and the caller then takes the general route.
std::optional<nlohmann::json> scan_object(std::string_view text) {
  std::size_t at = 0;
  skip_space(text, at);
  if (at == text.size() || text[at] != '{')
    return std::nullopt;
  ++at;
  auto object = nlohmann::json::object();
  skip_space(text, at);
  if (at < text.size() && text[at] == '}') {
    ++at;
  } else {
    while (true) {
      skip_space(text, at);
      if (at == text.size() || text[at] != '"')
        return std::nullopt;
      const auto key_end = string_end(text, at);
      if (!key_end)
        return std::nullopt;
      auto key = nlohmann::json::parse(text.substr(at, *key_end - at), nullptr, false);
      if (!key.is_string())
        return std::nullopt;
      at = *key_end;
      skip_space(text, at);
      if (at == text.size() || text[at] != ':')
        return std::nullopt;
      ++at;
      skip_space(text, at);
      // A byte array is read in one pass; anything else is measured, then read.
      if (auto bytes = byte_array_at(text, at)) {
        object[key.get<std::string>()] = nlohmann::json::binary(std::move(*bytes));
      } else {
        const auto end = value_end(text, at);
        if (!end)
          return std::nullopt;
        auto value = nlohmann::json::parse(text.substr(at, *end - at), nullptr, false);
        if (value.is_discarded())
          return std::nullopt;
        object[key.get<std::string>()] = std::move(value);
        at = *end;
      }
      skip_space(text, at);
      if (at == text.size())
        return std::nullopt;
      if (text[at] == '}') {
        ++at;
        break;
      }
      if (text[at] != ',')
        return std::nullopt;
      ++at;
    }
  }
  skip_space(text, at);
  if (at != text.size())
    return std::nullopt;
  return object;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_byte_array(std::string_view text) {
  std::size_t at = 0;
  skip_space(text, at);
  auto bytes = byte_array_at(text, at);
  skip_space(text, at);
  if (at != text.size())
    return std::nullopt;
  return bytes;
}

// Whether any of eight characters is a quote or a bracket. Or-ing 0x20 turns
// '[' and ']' into '{' and '}' and no other character into either.
bool any_quote_or_bracket(const char* at) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  const auto has_zero_byte = [](std::uint64_t x) { return ((x - ones) & ~x & (ones * 0x80)) != 0; };
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  const std::uint64_t folded = word | (ones * 0x20);
  return has_zero_byte(folded ^ (ones * '{')) || has_zero_byte(folded ^ (ones * '}')) ||
         has_zero_byte(word ^ (ones * '"'));
}

bool nested_deeper_than(std::string_view text, int levels) {
  int depth = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Image bytes are long runs of digits and commas: pass them by eights.
    while (at + 8 <= text.size() && !any_quote_or_bracket(text.data() + at))
      at += 8;
    if (at == text.size())
      break;
    const char c = text[at];
    if (c == '"') {
      const auto end = string_end(text, at);
      if (!end)
        return false;
      at = *end - 1;
    } else if (c == '[' || c == '{') {
      if (++depth > levels)
        return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

nlohmann::json parse_argument_body(std::string_view text) {
  // The JSON reader takes a NUL byte for the end of its input; no JSON text holds one.
  if (text.find('\0') != std::string_view::npos)
    return nlohmann::json(nlohmann::json::value_t::discarded);
  if (auto object = scan_object(text))
    return std::move(*object);
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace shell

#include "shell/commands/byte_array.h"

#include <bit>
#include <cstring>

namespace shell {
namespace {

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

}  // namespace

void skip_json_space(std::string_view text, std::size_t& at) {
  while (at < text.size() &&
         (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
    ++at;
  }
}

std::optional<std::vector<std::uint8_t>> byte_array_at(std::string_view text, std::size_t& at) {
  std::size_t next = at;
  if (next == text.size() || text[next] != '[')
    return std::nullopt;
  ++next;
  std::vector<std::uint8_t> bytes;
  // An element takes at least two characters ("0,"), which bounds the count.
  bytes.reserve((text.size() - next) / 2 + 1);
  skip_json_space(text, next);
  if (next < text.size() && text[next] == ']') {
    at = next + 1;
    return bytes;
  }
  while (true) {
    skip_json_space(text, next);
    auto element = next + 4 <= text.size() ? element_of_four(text.data() + next)
                                           : element_near_end(text, next);
    // The JSON reader takes -0 for the integer 0.
    if (!element && text.substr(next, 2) == "-0")
      element = Element{2, 0};
    if (!element)
      return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(element->value));
    next += element->length;
    skip_json_space(text, next);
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

std::optional<std::vector<std::uint8_t>> decode_byte_array(std::string_view text) {
  std::size_t at = 0;
  skip_json_space(text, at);
  auto bytes = byte_array_at(text, at);
  skip_json_space(text, at);
  if (at != text.size())
    return std::nullopt;
  return bytes;
}

}  // namespace shell

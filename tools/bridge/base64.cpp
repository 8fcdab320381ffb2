/*
 * Decodes padded base64 strictly, four characters to three bytes at a time. A wrong length or a
 * misplaced character gives nothing, not the bytes decoded so far, and empty text gives an empty
 * vector.
 */
#include "tools/bridge/base64.h"

namespace bridge {
namespace {

int sextet(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only the last group may be padded: "TQ==" has padding 2 and yields the single byte 77.
    const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      // Elsewhere '=' reaches sextet and gives -1, so "TQ=x" is refused.
      const int value = (c == '=' && j >= 4u - padding) ? 0 : sextet(c);
      if (value < 0)
        return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2)
      bytes.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1)
      bytes.push_back(static_cast<std::uint8_t>(group));
  }
  return bytes;
}

}  // namespace bridge

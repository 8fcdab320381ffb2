/*
 * Decodes padded base64 in groups of four characters, each giving three bytes, with a padded last
 * group handled after the loop. A wrong length or a character outside the alphabet, including
 * misplaced padding, refuses the whole text.
 */
#include "shell/commands/base64.h"

#include <array>

namespace shell {

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Maps a character to its six bits, or to -1 when it is outside the alphabet, as `=` is.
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
    // -1 has every bit set, so one test on the combined value catches a bad character in any
    // position.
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
    // "TWE=" has the values 19, 22 and 4, which give the two bytes 77 and 97.
    const auto group = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6);
    out[0] = static_cast<std::uint8_t>(group >> 16);
    if (padding == 1)
      out[1] = static_cast<std::uint8_t>(group >> 8);
  }
  return bytes;
}

}  // namespace shell

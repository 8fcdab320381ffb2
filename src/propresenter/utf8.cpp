/*
 * Decodes in a single forward pass: the lead byte sets the expected length and the range of the
 * second byte, then following bytes are accepted while they fit. A complete sequence is copied, a
 * broken one becomes a single U+FFFD.
 */
#include "src/propresenter/utf8.h"

namespace propresenter {

std::string replace_invalid_utf8(std::string_view bytes) {
  constexpr std::string_view replacement = "\uFFFD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 1;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0)
        low = 0xA0;  // no overlong forms
      if (lead == 0xED)
        high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0)
        low = 0x90;  // no overlong forms
      if (lead == 0xF4)
        high = 0x8F;  // nothing past U+10FFFF
    } else if (lead >= 0x80) {
      text += replacement;
      ++i;
      continue;
    }
    std::size_t valid = 1;
    for (; valid < length && i + valid < bytes.size(); ++valid) {
      const auto next = static_cast<unsigned char>(bytes[i + valid]);
      if (next < (valid == 1 ? low : 0x80) || next > (valid == 1 ? high : 0xBF))
        break;
    }
    if (valid == length) {
      text.append(bytes.substr(i, length));
    } else {
      text += replacement;
    }
    // Skips only the accepted bytes, at least one, so the byte that broke a sequence is read again
    // as a lead: E2 82 41 gives U+FFFD, then "A".
    i += valid;
  }
  return text;
}

}  // namespace propresenter

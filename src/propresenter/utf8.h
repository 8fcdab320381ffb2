#pragma once
// Lossy UTF-8: text from the network is decoded rather than refused when a
// byte sequence is not valid UTF-8.

#include <string>
#include <string_view>

namespace propresenter {

// Copies `bytes`, replacing each maximal prefix of a sequence that cannot be
// completed, and each byte that cannot start one, with U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace propresenter

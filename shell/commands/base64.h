#pragma once
// Base64 as the page writes bytes (btoa, Uint8Array.prototype.toBase64): the
// standard alphabet, padded to a multiple of four characters.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace shell {

// The bytes, or nothing when `text` is not such base64.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace shell

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace bridge {

// Standard base64 with padding; nothing when the text is not base64.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace bridge

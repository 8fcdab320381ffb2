#pragma once
// The tight loop for JSON arrays of integers 0 to 255: image bytes, often
// millions of them. It lives apart from the rest of argument parsing so that a
// build made for size can still make this part for speed.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace shell {

// The array of integers 0 to 255 that starts at `at`, leaving `at` just past
// its closing bracket; nothing, and `at` unchanged, when the value there is
// not exactly such an array. Reads as the JSON reader would.
std::optional<std::vector<std::uint8_t>> byte_array_at(std::string_view text, std::size_t& at);

// An array of integers 0 to 255 as its bytes, when `text` is exactly one such
// JSON array (white space allowed around it); nothing otherwise.
std::optional<std::vector<std::uint8_t>> decode_byte_array(std::string_view text);

// Passes over the JSON white space at `at`.
void skip_json_space(std::string_view text, std::size_t& at);

}  // namespace shell

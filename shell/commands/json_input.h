#pragma once
// What the app asks of JSON from outside it (a page's arguments, a peer's messages and answers).

#include <cstddef>
#include <string_view>

namespace shell {

// How deep it may nest. Values are copied and written out by recursion, one level of the stack
// per level of nesting, so a deep enough text would overflow the stack.
inline constexpr int max_json_nesting = 128;

// Where its first NUL byte is, or npos. The JSON reader takes a NUL byte for the end of its
// input, so a text that holds one must be refused before it is read: no JSON text holds one.
inline std::size_t first_nul(std::string_view text) {
  return text.find('\0');
}

}  // namespace shell

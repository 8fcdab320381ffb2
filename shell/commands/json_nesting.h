#pragma once
// How deep JSON from outside the app (a page's arguments, a peer's answers) may nest. Values are
// copied and written out by recursion, one level of the stack per level of nesting, so a deep
// enough text would overflow the stack.

namespace shell {

inline constexpr int max_json_nesting = 128;

}  // namespace shell

#pragma once
// A key of its own for each type of managed state. Releases are built without run-time type
// information, whose type names and records cost the executable about 65 KB, so the key is the
// address of a variable made once per type; it is writable, so no build merges two of them.
// As with a type's identity, `const` and `volatile` make no other key.

#include <type_traits>

namespace shell {

using StateKey = const void*;

template <class T>
inline char state_key_anchor = 0;

template <class T>
StateKey state_key() {
  return &state_key_anchor<std::remove_cv_t<T>>;
}

}  // namespace shell

#pragma once
// A key of its own for each type of managed state. Releases are built without run-time type
// information, which cost the executable about 50 KB of type names, so the key is the address
// of a variable made once per type; it is writable, so no build merges two of them.

namespace shell {

using StateKey = const void*;

template <class T>
inline char state_key_anchor = 0;

template <class T>
StateKey state_key() {
  return &state_key_anchor<T>;
}

}  // namespace shell

#pragma once
// How events travel on a document's events socket, from the window's process to
// the bridge's module in the web process: frames, each the length of one
// deliveries text (event_listeners.h) as 4 bytes in the machine's own order,
// both ends being on one machine, then the text.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace shell::gtk {

inline std::string event_frame(std::string_view deliveries) {
  const auto length = static_cast<std::uint32_t>(deliveries.size());
  std::string frame(sizeof length, '\0');
  std::memcpy(frame.data(), &length, sizeof length);
  frame += deliveries;
  return frame;
}

// Takes the whole frames at the front of `bytes` out of it, and gives their texts; a frame's
// beginning without its end stays for the bytes that follow.
inline std::vector<std::string> take_event_frames(std::string& bytes) {
  std::vector<std::string> texts;
  std::size_t start = 0;
  std::uint32_t length = 0;
  while (bytes.size() - start >= sizeof length) {
    std::memcpy(&length, bytes.data() + start, sizeof length);
    if (bytes.size() - start - sizeof length < length)
      break;
    texts.emplace_back(bytes, start + sizeof length, length);
    start += sizeof length + length;
  }
  bytes.erase(0, start);
  return texts;
}

}  // namespace shell::gtk

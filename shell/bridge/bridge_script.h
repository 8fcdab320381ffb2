#pragma once
// The page's side of the command bridge, the same for every backend:
// `window.__VELORIANT_IPC__` in the page's main world, which hands each call,
// as the envelope's request string, to the backend's transport and takes the
// reply string back. The transport is a function `transport(request, reply)`
// that the backend puts on the top frame's window under `bridge_transport`
// before any script runs; the page-side script takes it away at once. Page code
// that writes requests itself may send them as DOM events on the top document,
// which take the same way.

#include <string>
#include <string_view>

namespace shell {

// bridge.js as written; placeholders name the two events and the transport.
extern const std::string_view bridge_script;

inline constexpr std::string_view bridge_request_event = "veloriant-bridge:request";
inline constexpr std::string_view bridge_reply_event = "veloriant-bridge:reply";
inline constexpr std::string_view bridge_transport = "__veloriant_bridge_transport__";

// `script` with the names of the two events and the transport put in for their placeholders.
std::string filled_script(std::string_view script);

}  // namespace shell

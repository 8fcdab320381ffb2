#pragma once
// The page's side of the command bridge, the same for every backend:
// `window.__VELORIANT_IPC__` in the page's main world, which hands each call,
// as the envelope's request string, to the backend's transport and takes the
// reply string back. The transport is a function `transport(request, reply)`
// that the backend puts on the top frame's window under `bridge_transport`
// before any script runs; the page-side script takes it away at once.

#include <string>
#include <string_view>

namespace shell {

// bridge.js as written, with placeholders for the transport's name and the kind of build.
extern const std::string_view bridge_script;

inline constexpr std::string_view bridge_transport = "__veloriant_bridge_transport__";

// The page-side interface's name on the window, whose deliver(callback id, message) the
// backend calls with each event for a page-side callback.
inline constexpr std::string_view page_interface = "__VELORIANT_IPC__";

// The page-side script to install. A development build's also offers
// `sendRawRequest(request)`, which hands a request string to the transport as
// written and resolves with the reply string: the way to send what the
// interface itself never writes.
std::string page_bridge_script(bool development);

}  // namespace shell

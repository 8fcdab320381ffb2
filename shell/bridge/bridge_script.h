#pragma once
// The page's side of the command bridge, the same for every backend:
// `window.__VELORIANT_IPC__` in the page's main world, which sends each call as
// one DOM event on the top document and takes its answer from another. Each
// backend fills the transport slot: a script of its own that carries those
// events to the native side and back in the envelope's strings.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace shell {

// bridge.js as written; placeholders name the two events.
extern const std::string_view bridge_script;

inline constexpr std::string_view bridge_request_event = "veloriant-bridge:request";
inline constexpr std::string_view bridge_reply_event = "veloriant-bridge:reply";

using ScriptValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// `script` with the two events' names, and each of `values`, put in for their
// placeholders; a transport script is filled the same way as bridge.js.
std::string filled_script(std::string_view script, ScriptValues values = {});

}  // namespace shell

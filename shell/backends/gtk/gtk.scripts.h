#pragma once
// The page-side bridge scripts, compiled in from bridge.js and relay.js.

#include <string_view>

namespace shell::gtk {

// Defines the page's interface in its main world; placeholders name the DOM
// events it shares with the relay.
extern const std::string_view bridge_script;
// Runs in the bridge's isolated world; placeholders also name the native
// handler and the per-launch key.
extern const std::string_view relay_script;

}  // namespace shell::gtk

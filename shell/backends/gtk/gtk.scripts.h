#pragma once
// The bridge's transport in this engine, compiled in from relay.js.

#include <string_view>

namespace shell::gtk {

// Runs in the bridge's isolated world; placeholders name the DOM events it
// shares with the page-side script, the native handler and the per-launch key.
extern const std::string_view relay_script;

}  // namespace shell::gtk

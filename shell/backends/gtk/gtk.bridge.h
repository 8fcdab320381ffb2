#pragma once
// The command bridge of one web view: the page's interface in its main world,
// a relay in an isolated script world, and the native handler that checks each
// call and hands it to the shell core.

#include <webkit2/webkit2.h>

#include <string>

#include "shell/backend.h"

namespace shell::gtk {

// The script world that holds the relay and the native handler.
inline constexpr const char* bridge_world = "veloriant-bridge";

// A fresh random key for this launch, baked into the relay; a call that does
// not carry it is refused.
std::string new_bridge_key();

// Installs the bridge in every document the web view loads. Calls reach `host`
// as coming from the window and web view labelled `label`.
void install_bridge(WebKitWebView* view, const std::string& label, const std::string& key,
                    BackendHost& host);

}  // namespace shell::gtk

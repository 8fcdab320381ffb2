#pragma once
// The command bridge: the page's interface in the top frame's main world, the
// module in the web process that carries its calls (web_extension/), and the
// handler in the window that checks each call and hands it to the shell core.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/backends/backend.h"
#include "shell/backends/gtk/gtk.event_socket.h"

namespace shell::gtk {

// Has the web processes of `context` load the bridge's module. Before the
// context's first web view.
void load_bridge_module(WebKitWebContext* context);

// Installs the bridge in every document the web view loads. Calls reach `host`
// as coming from the window and web view labelled `label`. A development build
// lets pages send raw requests (bridge_script.h). `events`, if given, is renewed
// for each document and its far end handed to the document's module.
void install_bridge(WebKitWebView* view, const std::string& label, bool development,
                    BackendHost& host, std::shared_ptr<EventSocket> events = {});

}  // namespace shell::gtk

#pragma once
// Names the window's process and the bridge's module in the web process share.

namespace shell::gtk {

// The user message that carries a call to the window's process and its reply back.
inline constexpr const char* bridge_message = "veloriant-bridge";

// The user message that carries events to the web process, "(sb)": the deliveries and whether
// the window's process wants a reply once the page has them.
inline constexpr const char* events_message = "veloriant-events";

// The user message that hands the module a new document's events socket (gtk.event_socket.h),
// with its far end as the one descriptor.
inline constexpr const char* events_socket_message = "veloriant-events-socket";

// The module's file, in lib/<triplet>/veloriant-desktop beside the executable.
inline constexpr const char* bridge_module = "libveloriant-bridge.so";

}  // namespace shell::gtk

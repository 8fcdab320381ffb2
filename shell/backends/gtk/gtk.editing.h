#pragma once
// The Edit menu's actions: Undo, Redo, Cut, Copy, Paste and Select All act on
// the web view through the engine's editing commands, and are disabled while
// the engine says that they cannot run.

#include <webkit2/webkit2.h>

namespace shell::gtk {

// Adds "undo", "redo", "cut", "copy", "paste" and "select-all" to `actions`.
void add_editing_actions(GActionMap* actions, WebKitWebView* view);

}  // namespace shell::gtk

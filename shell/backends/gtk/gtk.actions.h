#pragma once
// The actions behind the menu bar and its shortcuts (gtk.menu.h): "app.quit"
// on the application, with "app.present", which brings the windows forward (a
// notification's click); on each window "win.close", "win.minimize",
// "win.maximize", "win.full-screen" and "win.about", with the editing
// (gtk.editing.h) and navigation (gtk.navigation.h) actions on its web view.

#include <webkit2/webkit2.h>

#include <functional>

#include "shell/app/configuration.h"

namespace shell::gtk {

void add_application_actions(GtkApplication* application, std::function<void()> quit,
                             std::function<void()> present);

// `identity` must outlive the window.
void add_window_actions(GtkWindow* window, WebKitWebView* view, const Identity& identity);

// Adds an action without a parameter to `actions`; answers it, owned by
// `actions`.
GSimpleAction* add_action(GActionMap* actions, const char* name, std::function<void()> activate);

}  // namespace shell::gtk

#pragma once
// The window's keyboard shortcuts. The app defines no menu, so these stand in
// for the standard menu's: Ctrl+Q quits, Ctrl+W closes the window, F11 toggles
// full screen, Ctrl+M minimizes.

#include <gtk/gtk.h>

#include <functional>

namespace shell::gtk {

void add_accelerators(GtkWindow* window, std::function<void()> quit);

}  // namespace shell::gtk

#pragma once
// Native windows: made from their settings, queried, and maximized on demand.

#include <gtk/gtk.h>

#include "shell/backend.h"

namespace shell::gtk {

// A window around `content`, titled, sized, limited and decorated from its
// settings; shown (and focused) when the settings ask for it.
GtkWindow* create_window(const WindowSettings& settings, const Icon& icon, GtkWidget* content);

WindowState window_state(GtkWindow* window);

void toggle_maximize(GtkWindow* window);

}  // namespace shell::gtk

#pragma once
// Native windows: made from their settings, queried, and maximized on demand.

#include <gtk/gtk.h>

#include "shell/backends/backend.h"

namespace shell::gtk {

// A window with `menu_bar` above `content`, titled, decorated and limited from
// its settings, not shown yet. The sizes in the settings are those of
// `content`: the menu bar adds to the window. The menu bar is hidden in full
// screen.
GtkWindow* create_window(const WindowSettings& settings, const Icon& icon, GtkWidget* menu_bar,
                         GtkWidget* content);

// Shows (and focuses) the window when its settings ask for it.
void show_window(GtkWindow* window, const WindowSettings& settings, GtkWidget* content);

// The inner size is that of `content`.
WindowState window_state(GtkWindow* window, GtkWidget* content);

void toggle_maximize(GtkWindow* window);

void toggle_full_screen(GtkWindow* window);

}  // namespace shell::gtk

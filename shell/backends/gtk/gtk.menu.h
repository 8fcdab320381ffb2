#pragma once
// The menu bar of shell/menu/menu_bar.h as a GMenuModel with accelerators. Its
// items name actions, "app.quit" on the application and "win.<name>" on each
// window (gtk.actions.h).

#include <gtk/gtk.h>

#include <string>

namespace shell::gtk {

// The menu bar's model; the caller owns it.
GMenuModel* create_menu_bar_model(const std::string& product_name);

// Binds the shortcuts of the items whose keys the app handles itself.
void set_shortcuts(GtkApplication* application);

}  // namespace shell::gtk

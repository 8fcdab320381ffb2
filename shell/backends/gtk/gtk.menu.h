#pragma once
// The menu bar of the app's windows, in the desktop's idiom: File, Edit, View,
// Window and Help. Its items name actions, "app.quit" on the application and
// "win.<name>" on each window (gtk.actions.h), so that the items, their
// shortcuts and the About dialog all act through the same actions.

#include <gtk/gtk.h>

#include <string>

namespace shell::gtk {

// The menu bar's model; the caller owns it.
GMenuModel* create_menu_bar_model(const std::string& product_name);

// Binds the shortcuts of the items whose keys the app handles itself.
void set_shortcuts(GtkApplication* application);

}  // namespace shell::gtk

#pragma once
// The About dialog: the product's name, version, identifier, description and
// icon, modal to its window.

#include <gtk/gtk.h>

#include "shell/app/configuration.h"

namespace shell::gtk {

// Shows the dialog over `parent`, or brings it forward when it is open.
void show_about(GtkWindow* parent, const Identity& identity);

}  // namespace shell::gtk

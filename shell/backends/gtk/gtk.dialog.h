#pragma once
// The native save dialog.

#include <gtk/gtk.h>

#include <string>

#include "shell/backends/backend.h"

namespace shell::gtk {

// Shows a save dialog over `parent` (may be null), opened in `folder` (empty:
// the toolkit's choice); `done` gets the chosen path, or nothing when the user
// cancelled, once, on the main thread.
void show_save_dialog(GtkWindow* parent, SaveDialogRequest request, SaveDialogCallback done,
                      const std::string& folder = {});

}  // namespace shell::gtk

#include "shell/backends/gtk/gtk.main_loop.h"

#include <glib.h>

#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {

void run_on_main_loop(std::function<void()> task) {
  using Task = std::function<void()>;
  // Default priority rather than idle: answers and events must not wait behind
  // drawing, and sources of one priority run in the order they were added.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), delete_data<Task>);
}

}  // namespace shell::gtk

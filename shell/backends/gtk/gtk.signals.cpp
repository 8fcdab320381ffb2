#include "shell/backends/gtk/gtk.signals.h"

#include <glib-unix.h>

#include <csignal>

#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {

void quit_on_termination_signals(const std::function<void()>& quit) {
  using Quit = std::function<void()>;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    g_unix_signal_add_full(
        G_PRIORITY_HIGH, signal,
        [](gpointer data) -> gboolean {
          (*static_cast<Quit*>(data))();
          return G_SOURCE_CONTINUE;
        },
        new Quit(quit), delete_data<Quit>);
  }
}

}  // namespace shell::gtk

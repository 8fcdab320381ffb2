/*
 * Runs the application on the GTK backend and exits with run_on's result.
 */
#include "src/lib/run.h"

#include <cstdlib>

#include "shell/backends/gtk/gtk.backend.h"
#include "src/lib/assembly.h"

namespace veloriant {

void run() {
  std::exit(run_on(shell::make_gtk_backend()));
}

}  // namespace veloriant

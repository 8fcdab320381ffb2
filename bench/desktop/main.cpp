// veloriant-desktop-bench: the app as built, for measurements only. It shows
// http://localhost:3000/ whatever the build's page address, adds the engine's
// bare echo handler and answers save dialogs with a file in the folder named
// by VELORIANT_BENCH_SAVE_DIR (default /tmp).

#include <csignal>
#include <cstdlib>

#include "bench/desktop/bench_backend.h"
#include "shell/backends/gtk/gtk.backend.h"
#include "src/lib/assembly.h"

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  const char* save_folder = std::getenv("VELORIANT_BENCH_SAVE_DIR");
  return veloriant::run_on(
      bench::make_bench_backend(shell::make_gtk_backend(), save_folder ? save_folder : "/tmp"),
      {.page_address = "http://localhost:3000/"});
}

// veloriant-desktop-bench: the app as built, for measurements only. It shows
// http://localhost:3000/ whatever the build's page address, adds the engine's
// bare echo handler and answers save dialogs with a file in the folder named
// by VELORIANT_BENCH_SAVE_DIR (default /tmp).

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "bench/desktop/bench_backend.h"
#include "shell/backends/gtk/gtk_backend.h"
#include "src/lib/assembly.h"

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  const char* save_folder = std::getenv("VELORIANT_BENCH_SAVE_DIR");
  auto configuration = veloriant::configuration_on_startup_thread();
  configuration.base_address = "http://localhost:3000/";
  configuration.base_origin = *shell::origin_of(configuration.base_address);
  const auto app = veloriant::assemble().build(
      std::move(configuration),
      bench::make_bench_backend(shell::make_gtk_backend(), save_folder ? save_folder : "/tmp"));
  if (auto ran = app.run(); !ran) {
    std::fprintf(stderr, "running the application failed: %s\n", ran.error().c_str());
    return 101;
  }
  return 0;
}

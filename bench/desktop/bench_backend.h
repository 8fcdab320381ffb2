#pragma once
// The GTK backend with additions for measurements, never in the shipped app:
// two script message handlers in the page's main world, the references for
// the bridge: "veloriant_bench" echoes every message at once (the engine's
// bare round trip), "veloriant_bench_sink" reads a string into native memory
// and answers its size (the engine's own cost of bringing a long string in);
// and a save dialog that answers at once with `save_folder`/<suggested name>.

#include <memory>
#include <string>

#include "shell/backends/backend.h"

namespace bench {

std::unique_ptr<shell::Backend> make_bench_backend(std::unique_ptr<shell::Backend> window_backend,
                                                   std::string save_folder);

}  // namespace bench

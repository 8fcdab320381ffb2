#pragma once
// Handing work to the GTK main loop.

#include <functional>

namespace shell::gtk {

// Any thread: runs `task` on the main loop, after the work already queued.
void run_on_main_loop(std::function<void()> task);

}  // namespace shell::gtk

#pragma once
// Termination requests from outside the window: the session ending (SIGTERM at logout or from a
// service manager, SIGHUP when the terminal goes) and Ctrl+C in a terminal (SIGINT).

#include <functional>

namespace shell::gtk {

// From now on each of those signals calls `quit` on the main loop, as Quit in the window would,
// instead of ending the process on the spot.
void quit_on_termination_signals(const std::function<void()>& quit);

}  // namespace shell::gtk

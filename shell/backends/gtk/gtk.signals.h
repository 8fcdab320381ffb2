#pragma once
// Termination requests from outside the window: the session ending (SIGTERM at logout or from a
// service manager, SIGHUP when the terminal goes) and Ctrl+C in a terminal (SIGINT).

#include <functional>

namespace shell::gtk {

// From now on the first of those signals calls `quit` on the main loop, as Quit in the window
// would, instead of ending the process on the spot. Once the app is quitting, by a signal or
// after quitting_began(), the next one ends the process at once, as that signal does by default:
// a user who asks again does not wait for the orderly way out.
void quit_on_termination_signals(std::function<void()> quit);

// The app has begun to quit by other means (Quit or closing the window).
void quitting_began();

}  // namespace shell::gtk

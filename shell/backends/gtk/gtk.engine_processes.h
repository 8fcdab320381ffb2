#pragma once
// The web engine's helper processes (its web and network processes): the app starts them, and
// once it has released the web context they end by themselves, after the network process has
// written the cookies and the pages' local storage it holds.

#include <chrono>

namespace shell::gtk {

// Runs the main loop until every helper process of the web engine has ended, for `bound` at most.
void wait_for_engine_processes(std::chrono::milliseconds bound);

}  // namespace shell::gtk

#pragma once
// Starting a task on the runtime without a thread hop: its first steps run on
// the calling thread, up to its first wait, and everything after that on the
// runtime's workers as usual. A command that needs no wait is answered before
// the call that started it returns; one that waits pays no wake-up to begin.

#include <boost/asio/awaitable.hpp>
#include <exception>
#include <functional>

#include "shell/runtime.h"

namespace shell {

// Spawns `task` on `runtime`, running it on the calling thread until it first
// waits. `done` hears later, on the runtime, of the exception that ended the
// task, or of none.
void start_here(const Runtime& runtime, boost::asio::awaitable<void> task,
                std::function<void(std::exception_ptr)> done);

}  // namespace shell

#pragma once
// Starting a task on the runtime, optionally without a thread hop: started on
// the calling thread, its first steps run there, up to its first wait, and
// everything after that on the runtime's workers as usual. A command that
// needs no wait is then answered before the call that started it returns; one
// that waits pays no wake-up to begin.

#include <boost/asio/awaitable.hpp>
#include <exception>
#include <functional>

#include "shell/runtime/runtime.h"

namespace shell {

enum class StartOn { calling_thread, runtime };

// Spawns `task` on `runtime`, started where `start` says. `done` hears later, on
// the runtime, of the exception that ended the task, or of none.
void start_task(const Runtime& runtime, StartOn start, boost::asio::awaitable<void> task,
                std::function<void(std::exception_ptr)> done);

}  // namespace shell

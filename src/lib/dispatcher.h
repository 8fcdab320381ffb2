#pragma once
// Routes the application's own commands to their bodies, each in a detached
// task on the async runtime.

#include "shell/app.h"
#include "shell/command.h"

namespace veloriant {

// True when `request.name` is one of the application's commands; the request
// has then been moved into its task, which answers it later.
bool dispatch_command(const shell::App& app, shell::CommandRequest& request);

}  // namespace veloriant

#pragma once
// Assembles the application on a backend: the same for the app and the bridge
// harness.

#include <memory>

#include "shell/builder.h"
#include "src/propresenter/link_settings.h"

namespace veloriant {

// Facilities, managed state (the ProPresenter links with `links`), the command dispatcher and the
// page-load hook.
shell::Builder assemble(propresenter::LinkSettings links = {});

// Builds the configuration on a start-up thread with an 8 MiB stack. On a
// failure it prints the message on standard error and ends the process with
// status 101.
shell::ShellConfiguration configuration_on_startup_thread();

// Assembles, builds on `backend` and runs the event loop; returns the process
// exit status.
int run_on(std::unique_ptr<shell::Backend> backend,
           std::function<void(shell::Builder&)> extend = {});

}  // namespace veloriant

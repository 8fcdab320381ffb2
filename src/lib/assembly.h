#pragma once
// Assembles the application on a backend: the same for the app and the bridge
// harness.

#include <functional>
#include <memory>
#include <string>

#include "shell/app/builder.h"
#include "src/propresenter/link_settings.h"

namespace veloriant {

// Facilities, managed state (the ProPresenter links with `links`), the command dispatcher and the
// page-load hook.
shell::Builder assemble(propresenter::LinkSettings links = {});

// Builds the configuration on a start-up thread with an 8 MiB stack. On a
// failure it prints the message on standard error and ends the process with
// status 101.
shell::ShellConfiguration configuration_on_startup_thread();

// What a run may choose instead of the build's own. The app itself takes the defaults; the other
// executables built on the same assembly choose their own.
struct RunOptions {
  std::string page_address = {};          // the windows' page; the build's own when empty
  propresenter::LinkSettings links = {};  // how the ProPresenter links tell a dead host
  std::function<void(shell::Builder&)> extend = {};  // adds to the assembly
};

// Assembles, builds on `backend` and runs the event loop; returns the process
// exit status.
int run_on(std::unique_ptr<shell::Backend> backend, RunOptions options = {});

}  // namespace veloriant

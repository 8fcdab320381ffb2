#pragma once
// The application's hooks into the shell: its own commands, page loads, the
// events sent to pages, and the end of the event loop.

#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "shell/app/app.h"
#include "shell/backends/backend.h"
#include "shell/commands/command.h"

namespace shell {

// Returns true when it took the request (its task answers later), false when
// it does not know the command.
using CommandHandler = std::function<bool(const App&, CommandRequest&)>;
using PageLoadHook = std::function<void(const App&, const std::string& webview, PageLoad)>;
// Sees every event emitted to pages, as it is emitted, on the emitting thread (the bridge harness
// prints them).
using EventObserver =
    std::function<void(const std::string& event, const nlohmann::ordered_json& payload)>;
// Runs on the main thread once the event loop has ended, while the runtime still runs: the place
// to end work that must not just vanish with the process.
using ExitHook = std::function<void(const App&)>;

}  // namespace shell

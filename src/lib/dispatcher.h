#pragma once
// Routes the application's own commands to their bodies, each in a detached
// task on the async runtime.

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "shell/app/app.h"
#include "shell/commands/arguments.h"
#include "shell/commands/command.h"
#include "shell/commands/result.h"

namespace veloriant {

// A command's body: decodes its arguments and does its work.
using CommandBody = boost::asio::awaitable<shell::Result<nlohmann::json>> (*)(
    const shell::App&, const shell::Arguments&);

// Runs `body` for `request` in a detached task on the async runtime. The call is answered once:
// with the body's value or error text, or with "the command failed unexpectedly" if it throws.
void start_command(const shell::App& app, shell::CommandRequest request, CommandBody body);

// True when `request.name` is one of the application's commands; the request
// has then been moved into its task, which answers it later.
bool dispatch_command(const shell::App& app, shell::CommandRequest& request);

}  // namespace veloriant

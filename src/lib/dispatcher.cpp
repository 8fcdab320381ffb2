#include "src/lib/dispatcher.h"

#include <array>
#include <boost/asio/awaitable.hpp>
#include <concepts>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "shell/commands/arguments.h"
#include "shell/runtime/start_task.h"
#include "src/propresenter/api_link.h"
#include "src/propresenter/rest_relay.h"
#include "src/propresenter/stage_link.h"
#include "src/qr_save/save_png_with_dialog.h"

namespace veloriant {
namespace {

using Outcome = boost::asio::awaitable<shell::Result<nlohmann::json>>;

// Decodes the arguments named by `keys` as the parameters of `body` after the app, in order, and
// runs `body` with them; the first argument that fails answers the call instead.
template <class... T>
Outcome run_declared(const shell::App& app, const shell::Arguments& arguments,
                     Outcome (*body)(const shell::App&, T...),
                     std::convertible_to<std::string_view> auto... keys) {
  auto decoded = arguments.get<T...>(keys...);
  if (!decoded)
    co_return shell::fail(std::move(decoded).error());
  co_return co_await std::apply([&](auto&... values) { return body(app, std::move(values)...); },
                                *decoded);
}

Outcome save_png_with_dialog(const shell::App& app, std::string default_name,
                             std::vector<std::uint8_t> bytes) {
  auto saved =
      co_await qr_save::save_png_with_dialog(app, std::move(default_name), std::move(bytes));
  if (!saved)
    co_return shell::fail(std::move(saved).error());
  co_return nlohmann::json(*saved);
}

Outcome propresenter_rest_get(const shell::App& app, std::string host, std::string path) {
  co_return co_await propresenter::propresenter_rest_get(app.runtime(), std::move(host),
                                                         std::move(path));
}

Outcome propresenter_stage_connect(const shell::App& app, std::string host, std::string password) {
  auto started = propresenter::propresenter_stage_connect(
      app, app.state<propresenter::PropresenterState>(), std::move(host), std::move(password));
  if (!started)
    co_return shell::fail(std::move(started).error());
  co_return nullptr;
}

Outcome propresenter_stage_disconnect(const shell::App& app) {
  propresenter::propresenter_stage_disconnect(app.state<propresenter::PropresenterState>());
  co_return nullptr;
}

Outcome propresenter_api_connect(const shell::App& app, std::string host) {
  auto started = propresenter::propresenter_api_connect(
      app, app.state<propresenter::PropresenterState>(), std::move(host));
  if (!started)
    co_return shell::fail(std::move(started).error());
  co_return nullptr;
}

Outcome propresenter_api_disconnect(const shell::App& app) {
  propresenter::propresenter_api_disconnect(app.state<propresenter::PropresenterState>());
  co_return nullptr;
}

struct Command {
  std::string_view name;
  CommandBody body;
};

// Each command with the keys of its arguments, in the order they are decoded.
const std::array<Command, 6> commands = {{
    {"save_png_with_dialog",
     [](const shell::App& app, const shell::Arguments& arguments) {
       return run_declared(app, arguments, save_png_with_dialog, "defaultName", "bytes");
     }},
    {"propresenter_rest_get",
     [](const shell::App& app, const shell::Arguments& arguments) {
       return run_declared(app, arguments, propresenter_rest_get, "host", "path");
     }},
    {"propresenter_stage_connect",
     [](const shell::App& app, const shell::Arguments& arguments) {
       return run_declared(app, arguments, propresenter_stage_connect, "host", "password");
     }},
    {"propresenter_stage_disconnect",
     [](const shell::App& app, const shell::Arguments& arguments) {
       return run_declared(app, arguments, propresenter_stage_disconnect);
     }},
    {"propresenter_api_connect",
     [](const shell::App& app, const shell::Arguments& arguments) {
       return run_declared(app, arguments, propresenter_api_connect, "host");
     }},
    {"propresenter_api_disconnect",
     [](const shell::App& app, const shell::Arguments& arguments) {
       return run_declared(app, arguments, propresenter_api_disconnect);
     }},
}};

boost::asio::awaitable<void> run_command(shell::App app, shell::CommandRequest request,
                                         CommandBody body) {
  const shell::Arguments arguments(request.name, request.body);
  auto result = co_await body(app, arguments);
  if (result) {
    request.resolver.resolve(*result);
  } else {
    request.resolver.reject(std::move(result).error());
  }
}

}  // namespace

void start_command(const shell::App& app, shell::CommandRequest request, CommandBody body) {
  auto resolver = request.resolver;
  auto done = [resolver](std::exception_ptr failure) {
    // A body that throws is a bug; the page still gets an answer.
    if (failure)
      resolver.reject("the command failed unexpectedly");
  };
  // Arguments are decoded in a command's first steps. The common call, on the main thread,
  // starts there: one that needs no wait is answered without a hop to a worker and another back.
  // One whose body takes long to read starts on a worker, so that the window never waits for it.
  const auto start = shell::decodes_slowly(request.body) ? shell::StartOn::runtime
                                                         : shell::StartOn::calling_thread;
  shell::start_task(app.runtime(), start, run_command(app, std::move(request), body),
                    std::move(done));
}

bool dispatch_command(const shell::App& app, shell::CommandRequest& request) {
  for (const auto& command : commands) {
    if (command.name == request.name) {
      start_command(app, std::move(request), command.body);
      return true;
    }
  }
  return false;
}

}  // namespace veloriant

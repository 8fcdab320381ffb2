#include "src/lib/dispatcher.h"

#include <array>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <exception>
#include <nlohmann/json.hpp>

#include "shell/arguments.h"
#include "src/propresenter/rest_relay.h"
#include "src/propresenter/stage_link.h"
#include "src/qr_save/save_png_with_dialog.h"

namespace veloriant {
namespace {

boost::asio::awaitable<shell::Result<nlohmann::json>> save_png_with_dialog(
    const shell::App& app, const shell::Arguments& arguments) {
  auto default_name = arguments.string("defaultName");
  if (!default_name)
    co_return shell::fail(std::move(default_name).error());
  auto bytes = arguments.bytes("bytes");
  if (!bytes)
    co_return shell::fail(std::move(bytes).error());
  auto saved =
      co_await qr_save::save_png_with_dialog(app, std::move(*default_name), std::move(*bytes));
  if (!saved)
    co_return shell::fail(std::move(saved).error());
  co_return nlohmann::json(*saved);
}

boost::asio::awaitable<shell::Result<nlohmann::json>> propresenter_rest_get(
    const shell::App& app, const shell::Arguments& arguments) {
  auto host = arguments.string("host");
  if (!host)
    co_return shell::fail(std::move(host).error());
  auto path = arguments.string("path");
  if (!path)
    co_return shell::fail(std::move(path).error());
  co_return co_await propresenter::propresenter_rest_get(app.runtime(), std::move(*host),
                                                         std::move(*path));
}

boost::asio::awaitable<shell::Result<nlohmann::json>> propresenter_stage_connect(
    const shell::App& app, const shell::Arguments& arguments) {
  auto host = arguments.string("host");
  if (!host)
    co_return shell::fail(std::move(host).error());
  auto password = arguments.string("password");
  if (!password)
    co_return shell::fail(std::move(password).error());
  auto started = propresenter::propresenter_stage_connect(
      app, app.state<propresenter::PropresenterState>(), std::move(*host), std::move(*password));
  if (!started)
    co_return shell::fail(std::move(started).error());
  co_return nullptr;
}

boost::asio::awaitable<shell::Result<nlohmann::json>> propresenter_stage_disconnect(
    const shell::App& app, const shell::Arguments&) {
  propresenter::propresenter_stage_disconnect(app.state<propresenter::PropresenterState>());
  co_return nullptr;
}

struct Command {
  std::string_view name;
  CommandBody body;
};

const std::array<Command, 4> commands = {{
    {"save_png_with_dialog", save_png_with_dialog},
    {"propresenter_rest_get", propresenter_rest_get},
    {"propresenter_stage_connect", propresenter_stage_connect},
    {"propresenter_stage_disconnect", propresenter_stage_disconnect},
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
  boost::asio::co_spawn(app.runtime().executor(), run_command(app, std::move(request), body),
                        [resolver](std::exception_ptr failure) {
                          // A body that throws is a bug; the page still gets an answer.
                          if (failure)
                            resolver.reject("the command failed unexpectedly");
                        });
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

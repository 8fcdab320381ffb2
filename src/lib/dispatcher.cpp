#include "src/lib/dispatcher.h"

#include <array>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <exception>
#include <nlohmann/json.hpp>

#include "shell/arguments.h"

namespace veloriant {
namespace {

using CommandBody = boost::asio::awaitable<shell::Result<nlohmann::json>> (*)(
    const shell::App&, const shell::Arguments&);

boost::asio::awaitable<shell::Result<nlohmann::json>> unavailable(const shell::App&,
                                                                  const shell::Arguments&) {
  co_return shell::fail("this command is not available yet");
}

struct Command {
  std::string_view name;
  CommandBody body;
};

const std::array<Command, 4> commands = {{
    {"save_png_with_dialog", unavailable},
    {"propresenter_rest_get", unavailable},
    {"propresenter_stage_connect", unavailable},
    {"propresenter_stage_disconnect", unavailable},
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

bool dispatch_command(const shell::App& app, shell::CommandRequest& request) {
  for (const auto& command : commands) {
    if (command.name != request.name)
      continue;
    auto resolver = request.resolver;
    boost::asio::co_spawn(app.runtime().executor(),
                          run_command(app, std::move(request), command.body),
                          [resolver](std::exception_ptr failure) {
                            // A body that throws is a bug; the page still gets an answer.
                            if (failure)
                              resolver.reject("the command failed unexpectedly");
                          });
    return true;
  }
  return false;
}

}  // namespace veloriant

#include "src/propresenter/stage_link.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <random>
#include <utility>

#include "shell/app/app.h"
#include "src/propresenter/stage_messages.h"
#include "src/propresenter/stage_socket.h"
#include "src/propresenter/status.h"
#include "src/propresenter/validate.h"

namespace propresenter {
namespace {

namespace net = boost::asio;
using namespace net::experimental::awaitable_operators;

bool coin_flip() {
  thread_local std::minstd_rand engine{std::random_device{}()};
  return std::bernoulli_distribution()(engine);
}

// The one status event that tells the page how the link ended.
void report_end(const shell::App& app, const StageEnd& end) {
  switch (end.how) {
    case StageEnd::How::peer_closed:
    case StageEnd::How::end_of_stream:
      emit_status(app, "disconnected");
      return;
    case StageEnd::How::stopped_answering:
      emit_status(app, "error", "ws error: ProPresenter stopped answering");
      return;
    case StageEnd::How::failed:
      emit_status(app, "error", "ws error: " + end.error.message());
      return;
  }
}

// One link's task: connect, authenticate, read until the link ends. It never retries.
net::awaitable<void> run_stage_loop(shell::App app, HostAddress address, std::string password,
                                    StopReceiver stop, LinkSettings settings) {
  const std::string& host = address.text;

  // Connect. The stop is looked at first: one pending when the attempt ends wins.
  StageSocket socket(co_await net::this_coro::executor, settings);
  auto attempt = co_await (socket.open(app.runtime(), address) || stop.receive());
  if (stop.ready() || attempt.index() != 0)
    co_return;
  if (auto failure = std::get<0>(attempt)) {
    emit_status(app, "error", friendly_connect_error(*failure, host));
    co_return;
  }

  // Authenticate. The verdict arrives later as a message.
  if (auto error = co_await socket.send_text(authentication_request(password))) {
    emit_status(app, "error", "Failed to authenticate with " + host + ": " + error.message());
    co_return;
  }
  emit_status(app, "connected");

  // Read. Pings are answered by the WebSocket client while a read is pending.
  socket.read_next();
  for (;;) {
    if (!socket.ready() && !stop.ready())
      co_await (socket.wait() || stop.receive());
    // Both may be ready: look at them in random order so that neither is preferred.
    if (stop.ready() && (!socket.ready() || coin_flip())) {
      co_await socket.close();
      co_return;
    }
    if (!socket.ready())
      continue;
    const auto incoming = socket.take();
    if (const auto* message = std::get_if<StageMessage>(&incoming)) {
      if (message->is_text)
        handle_message(message->text, app);
      socket.read_next();
      continue;
    }
    const auto& end = std::get<StageEnd>(incoming);
    report_end(app, end);
    if (end.how == StageEnd::How::peer_closed)
      co_await socket.finish_closing();
    co_return;
  }
}

}  // namespace

shell::Result<void> propresenter_stage_connect(const shell::App& app, PropresenterState& state,
                                               std::string host, std::string password) {
  auto address = validate_host(host);
  if (!address)
    return shell::fail(std::move(address).error());
  auto executor = app.runtime().link_executor();
  auto stop = replace_link(state.stage, executor);
  net::co_spawn(executor,
                run_stage_loop(app.with_own_states(), std::move(*address), std::move(password),
                               std::move(stop), state.settings),
                [](std::exception_ptr) {});
  return {};
}

void propresenter_stage_disconnect(PropresenterState& state) {
  stop_link(state.stage);
}

}  // namespace propresenter

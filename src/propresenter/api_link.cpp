#include "src/propresenter/api_link.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "shell/app/app.h"
#include "shell/runtime/no_throw.h"
#include "src/propresenter/dead_host.h"
#include "src/propresenter/slide_status.h"
#include "src/propresenter/status.h"
#include "src/propresenter/tcp_connect.h"
#include "src/propresenter/validate.h"

namespace propresenter {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;
using net::ip::tcp;
using namespace net::experimental::awaitable_operators;
using shell::no_throw;

constexpr std::string_view slide_stream_target = "/v1/status/slide?chunked=true";
// Far more than any slide's text; the bound of what one update may hold in memory.
constexpr std::size_t update_cap = 1048576;
constexpr std::size_t piece_size = 64 * 1024;
constexpr std::string_view stopped_answering = "api error: ProPresenter stopped answering";

// The one connection of a link and what has been read from it.
struct Stream {
  explicit Stream(const net::any_io_executor& executor) : socket(executor) {
    // The stream never ends by itself; each update is bounded instead.
    parser.body_limit(boost::none);
  }

  tcp::socket socket;
  beast::flat_buffer buffer;
  http::response_parser<http::buffer_body> parser;
};

// Connects and asks for the slide status stream, the Host header being the host address as
// passed. Nothing means ProPresenter answered 200 and the updates follow.
net::awaitable<std::optional<ConnectFailure>> ask_for_slides(const shell::Runtime& runtime,
                                                             Stream& stream,
                                                             const HostAddress& address,
                                                             const LinkSettings& settings) {
  const auto port = url_port(address);
  if (!port)
    co_return ConnectFailure{ConnectFailure::Kind::bad_address};
  if (auto failure = co_await tcp_connect(runtime, stream.socket, address.name, *port))
    co_return connect_failure(failure->error);
  watch_for_dead_host(stream.socket, settings);

  http::request<http::empty_body> request{http::verb::get, slide_stream_target, 11};
  request.set(http::field::host, address.text);
  request.set(http::field::user_agent, "Veloriant-Desktop");
  request.set(http::field::accept, "application/json");
  if (auto [error, written] = co_await http::async_write(stream.socket, request, no_throw); error)
    co_return connect_failure(error);
  if (auto [error, read] =
          co_await http::async_read_header(stream.socket, stream.buffer, stream.parser, no_throw);
      error) {
    co_return connect_failure(error);
  }
  if (const auto status = stream.parser.get().result_int(); status != 200)
    co_return ConnectFailure{ConnectFailure::Kind::http_response, {}, static_cast<int>(status)};
  co_return std::nullopt;
}

// The status that tells the page how a read ended the stream.
StatusEvent end_of_stream(const error_code& error, tcp::socket& socket) {
  if (error == net::error::timed_out)
    return {"error", std::string(stopped_answering)};
  if (error == net::error::eof || error == http::error::end_of_stream ||
      error == http::error::partial_message) {
    if (dropped_by_system(socket))
      return {"error", std::string(stopped_answering)};
    return {"disconnected", std::nullopt};
  }
  return {"error", "api error: " + error.message()};
}

// Reads the updates as they come and shows each change of the slide texts, the first always.
// Returns how the stream ended.
net::awaitable<StatusEvent> follow_slides(const shell::App& app, Stream& stream,
                                          const std::string& host) {
  SlideStatusUpdates updates(update_cap);
  std::optional<SlideEvent> shown;
  std::vector<char> piece(piece_size);
  auto& body = stream.parser.get().body();
  for (;;) {
    error_code error;
    if (!stream.parser.is_done()) {
      body.data = piece.data();
      body.size = piece.size();
      std::tie(error, std::ignore) =
          co_await http::async_read_some(stream.socket, stream.buffer, stream.parser, no_throw);
      if (error == http::error::need_buffer)
        error = {};
      if (!updates.add({piece.data(), piece.size() - body.size})) {
        co_return StatusEvent{"error", "api error: a slide status from " + host + " exceeded " +
                                           std::to_string(update_cap) + " bytes"};
      }
    }
    // An update cut off by a broken stream is not one.
    if (stream.parser.is_done())
      updates.finish();
    while (auto update = updates.take()) {
      auto slide = decode_slide_status(*update);
      if (!slide) {
        co_return StatusEvent{
            "error", "api error: malformed slide status from " + host + ": " + slide.error()};
      }
      if (*slide != shown) {
        emit_slide(app, *slide);
        shown = std::move(*slide);
      }
    }
    if (stream.parser.is_done())
      co_return StatusEvent{"disconnected", std::nullopt};
    if (error)
      co_return end_of_stream(error, stream.socket);
  }
}

// One link's task: connect and ask, then follow the updates until the stream ends. A stop ends it
// at any wait, without an event; it never retries.
net::awaitable<void> run_api_loop(shell::App app, HostAddress address, StopReceiver stop,
                                  LinkSettings settings) {
  const std::string& host = address.text;
  Stream stream(co_await net::this_coro::executor);

  auto asked =
      co_await (ask_for_slides(app.runtime(), stream, address, settings) || stop.receive());
  if (stop.ready() || asked.index() != 0)
    co_return;
  if (auto failure = std::get<0>(asked)) {
    emit_status(app, "error", friendly_connect_error(*failure, host, Endpoint::network_api));
    co_return;
  }
  emit_status(app, "connected");

  auto ended = co_await (follow_slides(app, stream, host) || stop.receive());
  if (stop.ready() || ended.index() != 0)
    co_return;
  auto& end = std::get<0>(ended);
  emit_status(app, end.status, std::move(end.message));
}

}  // namespace

shell::Result<void> propresenter_api_connect(const shell::App& app, PropresenterState& state,
                                             std::string host) {
  auto address = validate_host(host);
  if (!address)
    return shell::fail(std::move(address).error());
  auto executor = app.runtime().link_executor();
  auto stop = replace_link(state.api, executor);
  net::co_spawn(
      executor,
      run_api_loop(app.with_own_states(), std::move(*address), std::move(stop), state.settings),
      [](std::exception_ptr) {});
  return {};
}

void propresenter_api_disconnect(PropresenterState& state) {
  stop_link(state.api);
}

}  // namespace propresenter

#include "src/propresenter/stage_link.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <charconv>
#include <optional>
#include <random>
#include <utility>

#include "shell/app.h"
#include "shell/json_text.h"
#include "src/propresenter/stage_messages.h"
#include "src/propresenter/status.h"
#include "src/propresenter/validate.h"

namespace propresenter {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;
using net::ip::tcp;
using namespace net::experimental::awaitable_operators;

using WebSocket = websocket::stream<tcp::socket, false>;
constexpr auto no_throw = net::as_tuple(net::use_awaitable);
constexpr std::string_view ws_scheme = "ws://";

// Bounds a stop only in the rare case where the stream could not be failed
// at once (the pending read was answering a ping) and the close goes on to
// wait for the peer's answer.
constexpr auto close_backstop = std::chrono::seconds(3);

struct Endpoint {
  std::string host;
  std::string port;
};

// Host and port of a ws:// authority, or nothing when the authority cannot
// form one: an empty host, characters a URL host cannot hold (white space
// among them), a port above 65535. No port means the ws default, 80.
std::optional<Endpoint> parse_authority(std::string_view authority) {
  auto colon = authority.find(':');
  auto host = authority.substr(0, colon);
  auto url_host_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
  };
  if (host.empty() || !std::all_of(host.begin(), host.end(), url_host_char))
    return std::nullopt;
  auto port_text = colon == std::string_view::npos ? "" : authority.substr(colon + 1);
  if (port_text.empty())
    return Endpoint{std::string(host), "80"};
  unsigned port = 0;
  auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (error != std::errc() || end != port_text.data() + port_text.size() || port > 65535) {
    return std::nullopt;
  }
  return Endpoint{std::string(host), std::to_string(port)};
}

// Failures of the socket and the resolver are I/O failures; the WebSocket
// client's own (malformed HTTP, protocol violations, limits) are not.
ConnectFailure failure_of(const error_code& error) {
  const auto& category = error.category();
  bool io = category == boost::system::system_category() ||
            category == boost::system::generic_category() ||
            category == net::error::get_netdb_category() ||
            category == net::error::get_addrinfo_category() ||
            category == net::error::get_misc_category();
  return {io ? ConnectFailure::Kind::io : ConnectFailure::Kind::other, error};
}

// Resolves, connects and performs the opening handshake. The Host header is
// the authority as passed; no subprotocol, Origin or other extra header.
net::awaitable<std::optional<ConnectFailure>> open_link(WebSocket& ws, std::string_view authority,
                                                        std::string_view target) {
  auto endpoint = parse_authority(authority);
  if (!endpoint)
    co_return ConnectFailure{ConnectFailure::Kind::bad_address};
  tcp::resolver resolver(ws.get_executor());
  auto [resolve_error, addresses] = co_await resolver.async_resolve(
      endpoint->host, endpoint->port, tcp::resolver::numeric_service, no_throw);
  if (resolve_error)
    co_return failure_of(resolve_error);
  auto [connect_error, peer] = co_await net::async_connect(ws.next_layer(), addresses, no_throw);
  if (connect_error)
    co_return failure_of(connect_error);
  // Our frames are small (authentication, pongs): send them without waiting
  // for the peer to acknowledge earlier ones.
  error_code ignored;
  ws.next_layer().set_option(tcp::no_delay(true), ignored);
  websocket::response_type response;
  auto [handshake_error] = co_await ws.async_handshake(response, authority, target, no_throw);
  if (handshake_error == websocket::error::upgrade_declined) {
    co_return ConnectFailure{ConnectFailure::Kind::http_response, handshake_error,
                             static_cast<int>(response.result_int())};
  }
  if (handshake_error)
    co_return failure_of(handshake_error);
  co_return std::nullopt;
}

// {"acn":"ath","ptl":610,"pwd":...} with no white space.
std::string authentication_request(const std::string& password) {
  nlohmann::ordered_json request{{"acn", "ath"}, {"ptl", 610}, {"pwd", password}};
  return shell::json_text(request);
}

bool coin_flip() {
  thread_local std::minstd_rand engine{std::random_device{}()};
  return std::bernoulli_distribution()(engine);
}

// The read side of an open link. One read is kept pending and is never
// cancelled while the link is healthy, because cancelling a WebSocket read
// tears the connection down. Its result waits here until the task takes it,
// so the task can wait for it and for the stop signal together.
class Reader {
 public:
  explicit Reader(WebSocket& ws) : ws_(ws), woken_(ws.get_executor(), 1) {}

  void start() {
    buffer_.clear();
    result_.reset();
    ws_.async_read(
        buffer_, net::bind_cancellation_slot(cancel_.slot(), [this](error_code error, std::size_t) {
          result_ = error;
          wake();
        }));
  }

  bool finished() const { return result_.has_value(); }
  const error_code& result() const { return *result_; }
  std::string_view text() const {
    return {static_cast<const char*>(buffer_.data().data()), buffer_.size()};
  }

  // Returns after something has happened; the caller looks at what.
  net::awaitable<void> wait() { co_await woken_.async_receive(no_throw); }

  // Sends a Close with no code and no reason and waits only until its frame
  // has been written or has failed. The WebSocket client's close would go on
  // to wait for the peer's answering Close; cancelling the pending read right
  // after the Close is queued fails the stream, which ends the close as soon
  // as its frame is out.
  net::awaitable<void> close() {
    if (finished())
      start();
    bool closed = false;
    ws_.set_option(
        websocket::stream_base::timeout{close_backstop, websocket::stream_base::none(), false});
    ws_.async_close(websocket::close_reason(), [this, &closed](error_code) {
      closed = true;
      wake();
    });
    cancel_.emit(net::cancellation_type::terminal);
    while (!closed || !finished())
      co_await wait();
  }

 private:
  void wake() { woken_.try_send(error_code()); }

  WebSocket& ws_;
  beast::flat_buffer buffer_;
  std::optional<error_code> result_;
  net::cancellation_signal cancel_;
  net::experimental::channel<void(error_code)> woken_;
};

}  // namespace

net::awaitable<void> run_stage_loop(shell::App app, std::string url, std::string password,
                                    StopReceiver stop) {
  std::string_view address = url;
  if (address.starts_with(ws_scheme))
    address.remove_prefix(ws_scheme.size());
  const std::string host(address.substr(0, address.find('/')));
  const std::string target(address.substr(host.size()));

  // Connect. The stop is looked at first: one pending when the attempt ends wins.
  WebSocket ws(co_await net::this_coro::executor);
  auto attempt = co_await (open_link(ws, host, target) || stop.wait());
  if (stop.fired() || attempt.index() != 0)
    co_return;
  if (auto failure = std::get<0>(attempt)) {
    emit_status(app, "error", friendly_connect_error(*failure, host));
    co_return;
  }

  // Authenticate. The verdict arrives later as a message.
  auto [write_error, written] =
      co_await ws.async_write(net::buffer(authentication_request(password)), no_throw);
  if (write_error) {
    emit_status(app, "error", "Failed to authenticate with " + host + ": " + write_error.message());
    co_return;
  }
  emit_status(app, "connected");

  // Read. Pings are answered by the WebSocket client while a read is pending.
  Reader reader(ws);
  reader.start();
  for (;;) {
    if (!reader.finished() && !stop.fired())
      co_await (reader.wait() || stop.wait());
    // Both may be ready: look at them in random order so that neither is preferred.
    if (stop.fired() && (!reader.finished() || coin_flip())) {
      co_await reader.close();
      co_return;
    }
    if (!reader.finished())
      continue;
    const auto& error = reader.result();
    if (!error) {
      if (ws.got_text())
        handle_message(reader.text(), app);
      reader.start();
      continue;
    }
    if (error == websocket::error::closed || error == net::error::eof) {
      emit_status(app, "disconnected");
    } else {
      emit_status(app, "error", "ws error: " + error.message());
    }
    co_return;
  }
}

shell::Result<void> propresenter_stage_connect(const shell::App& app, PropresenterState& state,
                                               std::string host, std::string password) {
  if (auto accepted = validate_host(host); !accepted)
    return shell::fail(accepted.error());
  std::string url = std::string(ws_scheme) + host + "/stagedisplay";
  auto executor = app.runtime().executor();
  auto [sender, receiver] = make_stop_signal(executor);
  {
    std::lock_guard lock(state.mutex);
    auto previous = std::exchange(state.stop, std::move(sender));
    if (previous)
      std::move(*previous).send();
  }
  net::co_spawn(net::make_strand(executor),
                run_stage_loop(app, std::move(url), std::move(password), std::move(receiver)),
                [](std::exception_ptr) {});
  return {};
}

void propresenter_stage_disconnect(PropresenterState& state) {
  std::lock_guard lock(state.mutex);
  if (auto previous = std::exchange(state.stop, std::nullopt))
    std::move(*previous).send();
}

}  // namespace propresenter

#include "src/propresenter/stage_link.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <tuple>
#include <utility>

#include "shell/app.h"
#include "shell/json_text.h"
#include "shell/no_throw.h"
#include "src/propresenter/stage_messages.h"
#include "src/propresenter/status.h"
#include "src/propresenter/tcp_connect.h"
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
using shell::no_throw;
constexpr std::string_view stage_target = "/stagedisplay";

// Bounds a stop only in the rare case where the stream could not be failed
// at once (the pending read was answering a ping) and the close goes on to
// wait for the peer's answer.
constexpr auto close_backstop = std::chrono::seconds(3);
// How long the link waits, after the peer's Close, for the peer to end the
// connection before it ends the connection itself.
constexpr auto closing_bound = std::chrono::seconds(1);
constexpr std::string_view stopped_answering = "ws error: ProPresenter stopped answering";

using Clock = std::chrono::steady_clock;

// The port of the ws:// address this host address forms, or nothing when it cannot form one: a
// name that is empty or holds characters a URL host cannot (white space among them), a port
// above 65535. No port means the ws default, 80.
std::optional<std::uint16_t> stage_port(const HostAddress& address) {
  auto url_host_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
  };
  const std::string& name = address.name;
  if (name.empty() || !std::all_of(name.begin(), name.end(), url_host_char))
    return std::nullopt;
  if (!address.port || address.port->empty())
    return 80;
  return port_number(*address.port);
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

// Connects and performs the opening handshake. The Host header is the host
// address as passed; no subprotocol, Origin or other extra header.
net::awaitable<std::optional<ConnectFailure>> open_link(const shell::Runtime& runtime,
                                                        WebSocket& ws, const HostAddress& address) {
  auto port = stage_port(address);
  if (!port)
    co_return ConnectFailure{ConnectFailure::Kind::bad_address};
  if (auto failure = co_await tcp_connect(runtime, ws.next_layer(), address.name, *port))
    co_return failure_of(failure->error);
  // Our frames are small (authentication, pongs): send them without waiting
  // for the peer to acknowledge earlier ones.
  error_code ignored;
  ws.next_layer().set_option(tcp::no_delay(true), ignored);
  websocket::response_type response;
  auto [handshake_error] =
      co_await ws.async_handshake(response, address.text, stage_target, no_throw);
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
// so the task can wait for it and for the stop signal together. While it
// waits it keeps the link alive: it pings a quiet peer and gives up on a
// silent one.
class Reader {
 public:
  Reader(WebSocket& ws, KeepAlive keep_alive)
      : ws_(ws), keep_alive_(keep_alive), woken_(ws.get_executor(), 1), timer_(ws.get_executor()) {
    // The WebSocket client reports the peer's Close only once the connection
    // has ended, which the peer may put off for ever; here it shows at once.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      heard();
      if (kind == websocket::frame_type::close) {
        peer_closed_ = true;
        wake();
      }
    });
  }
  ~Reader() { ws_.control_callback(); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads the next message. The time the task spent on the last one is not
  // the peer's silence.
  void start() {
    buffer_.clear();
    result_.reset();
    quiet_since_ = Clock::now();
    read_some();
  }

  // There is something for the task: a whole message, the end of the read,
  // or the peer's Close.
  bool ready() const { return finished() || peer_closed_; }
  bool peer_closed() const { return peer_closed_; }
  bool gave_up() const { return gave_up_; }
  const error_code& result() const { return *result_; }
  std::string_view text() const {
    return {static_cast<const char*>(buffer_.data().data()), buffer_.size()};
  }

  // Returns after something has happened; the caller looks at what.
  net::awaitable<void> wait() {
    timer_.expires_at(gave_up_ ? Clock::time_point::max() : next_keep_alive_step());
    auto woke = co_await (sleep() || timer_.async_wait(no_throw));
    if (woke.index() == 1)
      keep_alive();
  }

  // Sends a Close with no code and no reason and waits only until its frame
  // has been written or has failed. The WebSocket client's close would go on
  // to wait for the peer's answering Close; cancelling the pending read right
  // after the Close is queued fails the stream, which ends the close as soon
  // as its frame is out. After the peer's own Close there is nothing to send.
  net::awaitable<void> close() {
    if (peer_closed_) {
      co_await drop();
      co_return;
    }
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
      co_await sleep();
  }

  // The WebSocket client answers the peer's Close and waits for the peer to
  // end the connection; a peer that does not gets `closing_bound`.
  net::awaitable<void> finish_closing() {
    timer_.expires_after(closing_bound);
    while (!finished()) {
      auto woke = co_await (sleep() || timer_.async_wait(no_throw));
      if (woke.index() == 1)
        break;
    }
    co_await drop();
  }

 private:
  void read_some() {
    ws_.async_read_some(
        buffer_, 0,
        net::bind_cancellation_slot(cancel_.slot(), [this](error_code error, std::size_t) {
          if (!error) {
            heard();
            if (!ws_.is_message_done())
              return read_some();
          }
          result_ = error;
          wake();
        }));
  }

  bool finished() const { return result_.has_value(); }

  // An answer to a ping brings the next keep-alive step forward: the task
  // must wake to wait for it.
  void heard() {
    quiet_since_ = Clock::now();
    if (std::exchange(pinged_, false))
      wake();
  }

  Clock::time_point next_keep_alive_step() const {
    return quiet_since_ + (pinged_ ? keep_alive_.give_up_after : keep_alive_.ping_after);
  }

  // Pings a peer that has been quiet for a while; closes the connection of
  // one that stayed silent even so, which ends the pending read.
  void keep_alive() {
    auto quiet = Clock::now() - quiet_since_;
    if (quiet >= keep_alive_.give_up_after) {
      gave_up_ = true;
      error_code ignored;
      ws_.next_layer().close(ignored);
    } else if (quiet >= keep_alive_.ping_after && !pinged_) {
      pinged_ = true;
      // The WebSocket client holds one waiting ping at most; a peer that
      // does not read can keep the previous one waiting.
      if (!*pinging_) {
        *pinging_ = true;
        ws_.async_ping({}, [pinging = pinging_](error_code) { *pinging = false; });
      }
    }
  }

  // Closes the connection and waits for the pending read to end.
  net::awaitable<void> drop() {
    error_code ignored;
    ws_.next_layer().close(ignored);
    while (!finished())
      co_await sleep();
  }

  net::awaitable<std::tuple<error_code>> sleep() { return woken_.async_receive(no_throw); }
  void wake() { woken_.try_send(error_code()); }

  WebSocket& ws_;
  const KeepAlive keep_alive_;
  Clock::time_point quiet_since_;
  bool pinged_ = false;
  // Shared with the ping's completion, which may come after the reader is gone.
  std::shared_ptr<bool> pinging_ = std::make_shared<bool>(false);
  bool gave_up_ = false;
  bool peer_closed_ = false;
  beast::flat_buffer buffer_;
  std::optional<error_code> result_;
  net::cancellation_signal cancel_;
  net::experimental::channel<void(error_code)> woken_;
  net::steady_timer timer_;
};

// The keep-alive times of links that open from now on; only tests change them.
std::atomic<std::chrono::milliseconds::rep> ping_after_ms{stage_keep_alive.ping_after.count()};
std::atomic<std::chrono::milliseconds::rep> give_up_after_ms{
    stage_keep_alive.give_up_after.count()};

KeepAlive current_keep_alive() {
  return {std::chrono::milliseconds(ping_after_ms), std::chrono::milliseconds(give_up_after_ms)};
}

}  // namespace

net::awaitable<void> run_stage_loop(shell::App app, HostAddress address, std::string password,
                                    StopReceiver stop) {
  const std::string& host = address.text;

  // Connect. The stop is looked at first: one pending when the attempt ends wins.
  WebSocket ws(co_await net::this_coro::executor);
  auto attempt = co_await (open_link(app.runtime(), ws, address) || stop.receive());
  if (stop.ready() || attempt.index() != 0)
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
  Reader reader(ws, current_keep_alive());
  reader.start();
  for (;;) {
    if (!reader.ready() && !stop.ready())
      co_await (reader.wait() || stop.receive());
    // Both may be ready: look at them in random order so that neither is preferred.
    if (stop.ready() && (!reader.ready() || coin_flip())) {
      co_await reader.close();
      co_return;
    }
    if (!reader.ready())
      continue;
    if (reader.peer_closed()) {
      emit_status(app, "disconnected");
      co_await reader.finish_closing();
      co_return;
    }
    const auto& error = reader.result();
    if (!error) {
      if (ws.got_text())
        handle_message(reader.text(), app);
      reader.start();
      continue;
    }
    if (reader.gave_up()) {
      emit_status(app, "error", std::string(stopped_answering));
    } else if (error == net::error::eof) {
      emit_status(app, "disconnected");
    } else {
      emit_status(app, "error", "ws error: " + error.message());
    }
    co_return;
  }
}

void set_keep_alive_for_testing(KeepAlive times) {
  ping_after_ms = times.ping_after.count();
  give_up_after_ms = times.give_up_after.count();
}

shell::Result<void> propresenter_stage_connect(const shell::App& app, PropresenterState& state,
                                               std::string host, std::string password) {
  auto address = validate_host(host);
  if (!address)
    return shell::fail(std::move(address).error());
  auto executor = app.runtime().executor();
  auto [sender, receiver] = shell::make_one_shot(executor);
  {
    std::lock_guard lock(state.mutex);
    auto previous = std::exchange(state.stop, std::move(sender));
    if (previous)
      std::move(*previous).send();
  }
  net::co_spawn(net::make_strand(executor),
                run_stage_loop(app, std::move(*address), std::move(password), std::move(receiver)),
                [](std::exception_ptr) {});
  return {};
}

void propresenter_stage_disconnect(PropresenterState& state) {
  std::lock_guard lock(state.mutex);
  if (auto previous = std::exchange(state.stop, std::nullopt))
    std::move(*previous).send();
}

}  // namespace propresenter

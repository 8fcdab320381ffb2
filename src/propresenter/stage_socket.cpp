#include "src/propresenter/stage_socket.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <tuple>

#include "shell/runtime/no_throw.h"
#include "src/propresenter/dead_host.h"
#include "src/propresenter/ping_clock.h"
#include "src/propresenter/tcp_connect.h"

namespace propresenter {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;
using net::ip::tcp;
using namespace net::experimental::awaitable_operators;
using shell::no_throw;

using WebSocket = websocket::stream<tcp::socket, false>;
using Clock = PingClock::Clock;
constexpr std::string_view stage_target = "/stagedisplay";

// Bounds a stop only in the rare case where the stream could not be failed at once (the pending
// read was answering a ping) and the close goes on to wait for the peer's answer.
constexpr auto close_backstop = std::chrono::seconds(3);
// How long the link waits, after the peer's Close, for the peer to end the connection before it
// ends the connection itself.
constexpr auto closing_bound = std::chrono::seconds(1);

}  // namespace

struct StageSocket::Impl {
  Impl(const net::any_io_executor& executor, const LinkSettings& settings)
      : ws(executor),
        settings(settings),
        clock(settings.ping_after, settings.give_up_after, Clock::now()),
        woken(executor, 1),
        alarm(executor),
        timer(executor) {}

  WebSocket ws;
  const LinkSettings settings;
  PingClock clock;
  beast::flat_buffer buffer;
  std::optional<error_code> result;  // of the read, once it has ended
  bool peer_closed = false;
  bool gave_up = false;
  // Shared with the ping's completion, which may come after the socket is gone.
  std::shared_ptr<bool> pinging = std::make_shared<bool>(false);
  net::cancellation_signal cancel;
  net::experimental::channel<void(error_code)> woken;
  // The keep-alive's: it stays set while messages come, since each one only puts the next step
  // off, and is looked at when it rings; it is set again only when news brings the step forward.
  net::steady_timer alarm;
  // Whether the keep-alive runs; shared with the alarm's wait, which may end after the socket is
  // gone.
  std::shared_ptr<bool> keeping_alive = std::make_shared<bool>(false);
  net::steady_timer timer;

  net::awaitable<std::tuple<error_code>> sleep() { return woken.async_receive(no_throw); }
  void wake() { woken.try_send(error_code()); }
  bool finished() const { return result.has_value(); }

  // Anything from the peer puts off the keep-alive; a pong also shows that the peer answers pings.
  void heard(bool pong) {
    const auto before = clock.next();
    pong ? clock.answered(Clock::now()) : clock.heard(Clock::now());
    if (*keeping_alive && clock.next() < before)
      set_alarm();
  }

  void set_alarm() {
    alarm.expires_at(clock.next());
    alarm.async_wait([this, running = keeping_alive](error_code error) {
      if (error || !*running)
        return;
      keep_alive();
      if (!gave_up)
        set_alarm();
    });
  }

  void start_keep_alive() {
    if (*keeping_alive)
      return;
    *keeping_alive = true;
    set_alarm();
  }

  // Before a Close, and for good when the socket goes.
  void stop_keep_alive() {
    *keeping_alive = false;
    alarm.cancel();
  }

  void read_some() {
    ws.async_read_some(
        buffer, 0,
        net::bind_cancellation_slot(cancel.slot(), [this](error_code error, std::size_t) {
          if (!error) {
            heard(false);
            if (!ws.is_message_done())
              return read_some();
          }
          result = error;
          wake();
        }));
  }

  // Pings a peer that has been quiet for a while; closes the connection of one that answered
  // pings before and stayed silent even so, which ends the pending read. Nothing while neither
  // is due yet.
  void keep_alive() {
    switch (clock.step(Clock::now())) {
      case PingClock::Step::wait:
        break;
      case PingClock::Step::give_up: {
        gave_up = true;
        error_code ignored;
        ws.next_layer().close(ignored);
        break;
      }
      case PingClock::Step::ping:
        // The WebSocket client holds one waiting ping at most; a peer that does not read can keep
        // the previous one waiting.
        if (!*pinging) {
          *pinging = true;
          ws.async_ping({}, [pinging = pinging](error_code) { *pinging = false; });
        }
        break;
    }
  }

  // Closes the connection and waits for the pending read to end.
  net::awaitable<void> drop() {
    error_code ignored;
    ws.next_layer().close(ignored);
    while (!finished())
      co_await sleep();
  }
};

StageSocket::StageSocket(const net::any_io_executor& executor, const LinkSettings& settings)
    : impl_(std::make_unique<Impl>(executor, settings)) {
  // The WebSocket client reports the peer's Close only once the connection has ended, which the
  // peer may put off for ever; here it shows at once.
  impl_->ws.control_callback([impl = impl_.get()](websocket::frame_type kind, beast::string_view) {
    impl->heard(kind == websocket::frame_type::pong);
    if (kind == websocket::frame_type::close) {
      impl->peer_closed = true;
      impl->wake();
    }
  });
}

StageSocket::~StageSocket() {
  impl_->ws.control_callback();
  impl_->stop_keep_alive();
}

net::awaitable<std::optional<ConnectFailure>> StageSocket::open(const shell::Runtime& runtime,
                                                                const HostAddress& address) {
  auto port = url_port(address);
  if (!port)
    co_return ConnectFailure{ConnectFailure::Kind::bad_address};
  auto& socket = impl_->ws.next_layer();
  if (auto failure = co_await tcp_connect(runtime, socket, address.name, *port))
    co_return connect_failure(failure->error);
  watch_for_dead_host(socket, impl_->settings);
  // Our frames are small (authentication, pongs): send them without waiting for the peer to
  // acknowledge earlier ones.
  error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  websocket::response_type response;
  auto [handshake_error] =
      co_await impl_->ws.async_handshake(response, address.text, stage_target, no_throw);
  if (handshake_error == websocket::error::upgrade_declined) {
    co_return ConnectFailure{ConnectFailure::Kind::http_response, handshake_error,
                             static_cast<int>(response.result_int())};
  }
  if (handshake_error)
    co_return connect_failure(handshake_error);
  co_return std::nullopt;
}

net::awaitable<error_code> StageSocket::send_text(std::string text) {
  auto [error, written] = co_await impl_->ws.async_write(net::buffer(text), no_throw);
  co_return error;
}

void StageSocket::read_next() {
  impl_->buffer.clear();
  impl_->result.reset();
  // The time the link spent on the last message is not the peer's silence.
  impl_->clock.heard(Clock::now());
  impl_->start_keep_alive();
  impl_->read_some();
}

bool StageSocket::ready() const {
  return impl_->finished() || impl_->peer_closed;
}

net::awaitable<void> StageSocket::wait() {
  co_await impl_->sleep();
}

StageIncoming StageSocket::take() const {
  using How = StageEnd::How;
  if (impl_->peer_closed)
    return StageEnd{How::peer_closed};
  const error_code& error = *impl_->result;
  if (!error) {
    const auto& data = impl_->buffer.data();
    return StageMessage{{static_cast<const char*>(data.data()), data.size()}, impl_->ws.got_text()};
  }
  if (impl_->gave_up || error == net::error::timed_out)
    return StageEnd{How::stopped_answering};
  if (error == net::error::eof) {
    return StageEnd{dropped_by_system(impl_->ws.next_layer()) ? How::stopped_answering
                                                              : How::end_of_stream};
  }
  return StageEnd{How::failed, error};
}

// The WebSocket client's close would go on to wait for the peer's answering Close; cancelling the
// pending read right after the Close is queued fails the stream, which ends the close as soon as
// its frame is out.
net::awaitable<void> StageSocket::close() {
  impl_->stop_keep_alive();
  if (impl_->peer_closed) {
    co_await impl_->drop();
    co_return;
  }
  if (impl_->finished())
    read_next();
  bool closed = false;
  impl_->ws.set_option(
      websocket::stream_base::timeout{close_backstop, websocket::stream_base::none(), false});
  impl_->ws.async_close(websocket::close_reason(), [impl = impl_.get(), &closed](error_code) {
    closed = true;
    impl->wake();
  });
  impl_->cancel.emit(net::cancellation_type::terminal);
  while (!closed || !impl_->finished())
    co_await impl_->sleep();
}

// The WebSocket client answers the peer's Close and waits for the peer to end the connection; a
// peer that does not gets `closing_bound`.
net::awaitable<void> StageSocket::finish_closing() {
  impl_->stop_keep_alive();
  impl_->timer.expires_after(closing_bound);
  while (!impl_->finished()) {
    auto woke = co_await (impl_->sleep() || impl_->timer.async_wait(no_throw));
    if (woke.index() == 1)
      break;
  }
  co_await impl_->drop();
}

}  // namespace propresenter

/*
 * Each public call packs its work into a coroutine, spawns it on the peer's own thread and blocks
 * the test until its future is ready or the time limit passes. The flood and the drain are the
 * exception: they start detached, return at once and report their end through a promise that a
 * later call waits on. All steps share one connection, which accept_request must set up before any
 * of them can use it. The free functions at the end build the bytes of server frames, well-formed
 * or with a false length, for a test to send.
 */
#include "raw_peer.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

namespace hostile {

using namespace std::string_literals;

namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using net::awaitable;
using net::use_awaitable;
using tcp = net::ip::tcp;

constexpr auto step_limit = std::chrono::seconds(15);
// Hands the error back as a value next to the byte count, so a loop can take the end of a
// connection as a normal result and keep what it has gathered.
constexpr auto no_throw = net::as_tuple(use_awaitable);

// The order of the members matters: the thread comes last because it runs `io` as soon as it is
// constructed.
struct RawPeer::Impl {
  net::io_context io;
  // Port 0 lets the system pick a free port. The acceptor listens from here on, so a client may
  // connect before accept_request is called.
  tcp::acceptor acceptor{io, tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), 0)};
  // The connection; the WebSocket layer is used for the opening handshake only.
  std::optional<websocket::stream<tcp::socket>> ws;
  std::string request;
  // A promise takes one value and gives out its future once, so a peer has one flood and one drain
  // to await.
  std::promise<std::size_t> flood_end;
  std::promise<void> drain_end;
  // Keeps io.run() from returning while no step is pending.
  net::executor_work_guard<net::io_context::executor_type> busy{io.get_executor()};
  std::thread thread{[this] { io.run(); }};

  tcp::socket& socket() {
    if (!ws)
      throw std::runtime_error("raw peer: no connection");
    return ws->next_layer();
  }

  // Runs one step on the peer's thread and waits for it within the limit.
  template <class Step>
  auto run(const char* what, Step step, std::chrono::milliseconds extra = {}) {
    // An exception thrown inside the step is stored in the future, and get() rethrows it on the
    // test's thread.
    auto done = net::co_spawn(io, std::move(step), net::use_future);
    if (done.wait_for(step_limit + extra) != std::future_status::ready) {
      // The socket belongs to the peer's thread, so the closing is posted there; it also cancels
      // the operation the step is stuck in.
      net::post(io, [this] { drop(); });
      throw std::runtime_error(std::string("raw peer: gave up waiting to ") + what);
    }
    return done.get();
  }

  void drop() {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    if (ws)
      ws->next_layer().close(ignored);
  }

  // stop() makes run() return even with an operation still pending. The join must come before the
  // members are destroyed, since the thread uses them.
  ~Impl() {
    net::post(io, [this] { drop(); });
    busy.reset();
    io.stop();
    thread.join();
  }
};

RawPeer::RawPeer() : impl_(std::make_unique<Impl>()) {}
RawPeer::~RawPeer() = default;

std::string RawPeer::host() const {
  return "127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
}

unsigned short RawPeer::client_port() const {
  auto& impl = *impl_;
  return impl.run("look at the connection", [&impl]() -> awaitable<unsigned short> {
    co_return impl.socket().remote_endpoint().port();
  });
}

std::string RawPeer::accept_request() {
  auto& impl = *impl_;
  return impl.run("accept a connection and read its request", [&impl]() -> awaitable<std::string> {
    impl.ws.emplace(co_await impl.acceptor.async_accept(use_awaitable));
    impl.request.clear();
    // The read may take in more than the empty line; `size` counts up to and including it, and the
    // resize cuts off the rest.
    const auto size = co_await net::async_read_until(
        impl.socket(), net::dynamic_buffer(impl.request), "\r\n\r\n", use_awaitable);
    impl.request.resize(size);
    co_return impl.request;
  });
}

void RawPeer::complete_websocket_handshake() {
  auto& impl = *impl_;
  impl.run("complete the WebSocket handshake", [&impl]() -> awaitable<void> {
    // Beast parses the request from this buffer, because accept_request has already taken those
    // bytes off the socket.
    co_await impl.ws->async_accept(net::buffer(impl.request), use_awaitable);
  });
}

void RawPeer::send(const std::string& bytes) {
  auto& impl = *impl_;
  // `bytes` is captured by copy: when run() gives up, the coroutine can outlive the caller's
  // string.
  impl.run("send", [&impl, bytes]() -> awaitable<void> {
    co_await net::async_write(impl.socket(), net::buffer(bytes), use_awaitable);
  });
}

void RawPeer::send_slowly(const std::string& bytes, std::chrono::milliseconds gap) {
  auto& impl = *impl_;
  // The gaps are added to the limit, as one follows every byte, the last included: 4 bytes at 1 s
  // take about 4 s and may take 19 s.
  impl.run(
      "send slowly",
      [&impl, bytes, gap]() -> awaitable<void> {
        net::steady_timer timer(impl.io);
        for (char byte : bytes) {
          co_await net::async_write(impl.socket(), net::buffer(&byte, 1), use_awaitable);
          timer.expires_after(gap);
          co_await timer.async_wait(use_awaitable);
        }
      },
      gap* bytes.size());
}

void RawPeer::start_flood(std::string unit) {
  auto& impl = *impl_;
  net::co_spawn(
      impl.io,
      [&impl, unit = std::move(unit)]() -> awaitable<void> {
        std::size_t flooded = 0;
        for (;;) {
          auto [error, written] =
              co_await net::async_write(impl.socket(), net::buffer(unit), no_throw);
          // Added before the error is looked at, so the part of a unit that went out before the
          // failure counts too.
          flooded += written;
          if (error)
            break;
        }
        impl.flood_end.set_value(flooded);
      },
      net::detached);
}

std::size_t RawPeer::await_flood_end() {
  auto end = impl_->flood_end.get_future();
  if (end.wait_for(step_limit) != std::future_status::ready)
    throw std::runtime_error("raw peer: the flood did not end: the connection stayed open");
  return end.get();
}

void RawPeer::start_draining() {
  auto& impl = *impl_;
  net::co_spawn(
      impl.io,
      [&impl]() -> awaitable<void> {
        char chunk[4096];
        for (;;) {
          // The end of the stream arrives as an error as well, so an orderly close and a reset
          // both end the loop.
          auto [error, size] = co_await impl.socket().async_read_some(net::buffer(chunk), no_throw);
          if (error)
            break;
        }
        impl.drain_end.set_value();
      },
      net::detached);
}

void RawPeer::await_drain_end() {
  if (impl_->drain_end.get_future().wait_for(step_limit) != std::future_status::ready)
    throw std::runtime_error("raw peer: the other side did not close the connection");
}

void RawPeer::await_bytes(const std::string& bytes) {
  auto& impl = *impl_;
  impl.run("receive what was awaited", [&impl, bytes]() -> awaitable<void> {
    std::string received;
    // Bytes that arrive together with the awaited ones are dropped with `received`; a later read
    // doesn't see them.
    co_await net::async_read_until(impl.socket(), net::dynamic_buffer(received), bytes,
                                   use_awaitable);
  });
}

// Reads from `socket` into `pending` until it holds at least `size` bytes.
awaitable<void> fill(tcp::socket& socket, std::string& pending, std::size_t size) {
  // The read may bring more than was asked for; the surplus stays in `pending` for the next frame.
  if (pending.size() < size) {
    co_await net::async_read(socket, net::dynamic_buffer(pending),
                             net::transfer_at_least(size - pending.size()), use_awaitable);
  }
}

// Takes the other side's next frame (masked, as a client sends it) off `pending`, reading more as
// needed; returns its opcode.
awaitable<int> take_client_frame(tcp::socket& socket, std::string& pending) {
  co_await fill(socket, pending, 2);
  const auto byte = [&pending](std::size_t i) { return static_cast<unsigned char>(pending[i]); };
  std::uint64_t length = byte(1) & 0x7F;
  // A 7-bit length of 126 or 127 means that the real length follows in 2 or 8 bytes, highest byte
  // first: 01 00 gives 256.
  std::size_t header = length == 126 ? 4 : length == 127 ? 10 : 2;
  co_await fill(socket, pending, header);
  if (header > 2) {
    length = 0;
    for (std::size_t i = 2; i < header; ++i)
      length = length << 8 | byte(i);
  }
  if (byte(1) & 0x80)
    header += 4;  // the masking key
  // The payload stays masked, since only the opcode is wanted. A masked empty ping has a header of
  // 2 + 4 bytes, so 6 are erased and 9 is returned.
  co_await fill(socket, pending, header + length);
  const int opcode = byte(0) & 0x0F;
  pending.erase(0, header + length);
  co_return opcode;
}

void RawPeer::answer_pings(int count) {
  auto& impl = *impl_;
  impl.run("answer pings", [&impl, count]() -> awaitable<void> {
    std::string pending;
    for (int answered = 0; answered < count;) {
      // Other frames are taken off and don't count. If the connection ends first, the read throws
      // and the test gets the error.
      if (co_await take_client_frame(impl.socket(), pending) == 0x9) {
        // The temporary string lives until the whole co_await expression is done, so the buffer
        // stays valid during the write.
        co_await net::async_write(impl.socket(), net::buffer(pong_frame()), use_awaitable);
        ++answered;
      }
    }
  });
}

std::string RawPeer::read_until_closed() {
  auto& impl = *impl_;
  return impl.run("see the other side close the connection", [&impl]() -> awaitable<std::string> {
    std::string received;
    char chunk[4096];
    for (;;) {
      auto [error, size] = co_await impl.socket().async_read_some(net::buffer(chunk), no_throw);
      received.append(chunk, size);
      if (error)
        co_return received;
    }
  });
}

void RawPeer::reset() {
  auto& impl = *impl_;
  impl.run("reset the connection", [&impl]() -> awaitable<void> {
    // With a linger time of zero, close() discards unsent data and sends a reset instead of a FIN.
    impl.socket().set_option(net::socket_base::linger(true, 0));
    impl.socket().close();
    co_return;
  });
}

void RawPeer::close() {
  auto& impl = *impl_;
  impl.run("close the connection", [&impl]() -> awaitable<void> {
    impl.socket().close();
    co_return;
  });
}

void RawPeer::end_sending() {
  auto& impl = *impl_;
  impl.run("end sending", [&impl]() -> awaitable<void> {
    impl.socket().shutdown(tcp::socket::shutdown_send);
    co_return;
  });
}

// Picks the shortest length form: 125 fits in the second byte, 300 becomes 7E 01 2C, and 65536
// needs 7F and eight bytes. No payload has to match the length.
std::string text_frame_header(std::uint64_t length) {
  std::string header{'\x81'};
  if (length < 126) {
    header += static_cast<char>(length);
  } else if (length <= 0xFFFF) {
    header += '\x7E';
    header += static_cast<char>(length >> 8);
    header += static_cast<char>(length & 0xFF);
  } else {
    header += '\x7F';
    for (int shift = 56; shift >= 0; shift -= 8)
      header += static_cast<char>((length >> shift) & 0xFF);
  }
  return header;
}

std::string text_frame(const std::string& payload) {
  return text_frame_header(payload.size()) + payload;
}

std::string ping_frame() {
  // The `s` suffix keeps the zero length byte; a plain literal would end at it and give a one-byte
  // string.
  return "\x89\x00"s;
}

std::string pong_frame() {
  return "\x8A\x00"s;
}

std::string close_frame() {
  return "\x88\x02\x03\xE8"s;  // 1000, normal closure
}

}  // namespace hostile

/*
 * Plays the display's side of a WebSocket link one step at a time. A step hands a coroutine to
 * Impl::run, which executes it on the peer's own thread and blocks the test until it is over, so
 * the stream and the stored request pass from step to step without a lock. accept_connection has
 * to come first, because it creates the stream and keeps the request that complete_handshake
 * answers. Sending and reading messages needs the completed handshake, while read_until_closed
 * works on the bare socket and does not.
 */
#include "stage_peer.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

namespace stage_test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using net::awaitable;
using net::use_awaitable;
using tcp = net::ip::tcp;

constexpr auto step_limit = std::chrono::seconds(10);

// The order of the members matters: the thread is declared last, so it starts when everything it
// uses has been built.
struct StagePeer::Impl {
  net::io_context io;
  // Port 0 lets the system choose a free port. The socket listens from construction on, so a link
  // may connect before accept_connection is called, and its connection waits.
  tcp::acceptor acceptor{io, tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), 0)};
  std::optional<websocket::stream<tcp::socket>> ws;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  // Keeps io.run() from returning while no step is pending. Without it the thread would end before
  // the first step.
  net::executor_work_guard<net::io_context::executor_type> busy{io.get_executor()};
  std::thread thread{[this] { io.run(); }};

  // Runs one step on the peer's thread and waits for it within the limit.
  template <class Step>
  auto run(const char* what, Step step) {
    // co_spawn holds the closure until the coroutine ends, so the captured values stay alive. An
    // exception thrown in the step travels through the future and is rethrown in the test by
    // get().
    auto done = net::co_spawn(io, std::move(step), net::use_future);
    if (done.wait_for(step_limit) != std::future_status::ready) {
      // The sockets are closed on the thread that uses them, which makes the stuck operation fail.
      // The acceptor goes too, so the peer is of no use after a timeout.
      net::post(io, [this] { drop(); });
      throw std::runtime_error(std::string("stage peer: gave up waiting to ") + what);
    }
    return done.get();
  }

  void drop() {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    if (ws)
      beast::get_lowest_layer(*ws).close(ignored);
  }

  ~Impl() {
    net::post(io, [this] { drop(); });
    busy.reset();
    io.stop();
    // The members are destroyed after this body, so the thread has to be finished with them by
    // then. stop() makes run() return even when an operation is pending.
    thread.join();
  }
};

StagePeer::StagePeer() : impl_(std::make_unique<Impl>()) {}
StagePeer::~StagePeer() = default;

std::string StagePeer::host() const {
  return "127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
}

StagePeer::Request StagePeer::accept_connection() {
  auto& impl = *impl_;
  return impl.run("accept a connection", [&impl]() -> awaitable<Request> {
    impl.ws.emplace(co_await impl.acceptor.async_accept(use_awaitable));
    impl.request = {};
    // Reads the request as plain HTTP below the WebSocket layer, so that a test can inspect it and
    // then choose to accept or refuse it.
    co_await http::async_read(impl.ws->next_layer(), impl.buffer, impl.request, use_awaitable);
    Request request;
    // The version is one number, so 11 is split into 1 and 1, giving "GET /stagedisplay HTTP/1.1".
    request.line = std::string(impl.request.method_string()) + " " +
                   std::string(impl.request.target()) + " HTTP/" +
                   std::to_string(impl.request.version() / 10) + "." +
                   std::to_string(impl.request.version() % 10);
    // Names are put into lower case so that tests can look them up in one spelling. If a name
    // occurs twice, the last value stays.
    for (const auto& field : impl.request) {
      std::string name(field.name_string());
      for (auto& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      request.fields[name] = std::string(field.value());
    }
    co_return request;
  });
}

void StagePeer::complete_handshake() {
  auto& impl = *impl_;
  impl.run("complete the handshake", [&impl]() -> awaitable<void> {
    // The request has already been read from the socket, so it is passed in. An accept without it
    // would wait for another one.
    co_await impl.ws->async_accept(impl.request, use_awaitable);
  });
}

void StagePeer::refuse_handshake(int status) {
  auto& impl = *impl_;
  impl.run("refuse the handshake", [&impl, status]() -> awaitable<void> {
    http::response<http::string_body> response{static_cast<http::status>(status), 11};
    response.set(http::field::connection, "close");
    response.body() = "stage display is off";
    response.prepare_payload();
    co_await http::async_write(impl.ws->next_layer(), response, use_awaitable);
    // Ends only the sending side, after the whole response has been written, so the link can still
    // read it and then sees the end.
    impl.ws->next_layer().shutdown(tcp::socket::shutdown_send);
  });
}

std::string StagePeer::read_text() {
  auto& impl = *impl_;
  return impl.run("read a message", [&impl]() -> awaitable<std::string> {
    beast::flat_buffer message;
    co_await impl.ws->async_read(message, use_awaitable);
    if (!impl.ws->got_text())
      throw std::runtime_error("stage peer: the message is not text");
    co_return beast::buffers_to_string(message.data());
  });
}

void StagePeer::send_text(const std::string& text) {
  auto& impl = *impl_;
  // The text is captured by value, because after a timeout the caller's string may be gone while
  // the coroutine still exists.
  impl.run("send a text message", [&impl, text]() -> awaitable<void> {
    impl.ws->text(true);
    co_await impl.ws->async_write(net::buffer(text), use_awaitable);
  });
}

void StagePeer::send_binary(const std::string& data) {
  auto& impl = *impl_;
  impl.run("send a binary message", [&impl, data]() -> awaitable<void> {
    impl.ws->binary(true);
    co_await impl.ws->async_write(net::buffer(data), use_awaitable);
    // The mode belongs to the stream and lasts beyond one message, so it is set back to text.
    impl.ws->text(true);
  });
}

void StagePeer::ping() {
  auto& impl = *impl_;
  impl.run("send a ping",
           [&impl]() -> awaitable<void> { co_await impl.ws->async_ping({}, use_awaitable); });
}

void StagePeer::close() {
  auto& impl = *impl_;
  impl.run("close the link", [&impl]() -> awaitable<void> {
    // Completes only when the link has answered the Close frame, so a link that ignores it makes
    // this step time out.
    co_await impl.ws->async_close(websocket::close_code::normal, use_awaitable);
  });
}

void StagePeer::vanish() {
  auto& impl = *impl_;
  impl.run("drop the connection", [&impl]() -> awaitable<void> {
    // Closes the socket without a Close frame, as if the display had crashed.
    beast::get_lowest_layer(*impl.ws).close();
    co_return;
  });
}

std::string StagePeer::read_until_closed() {
  auto& impl = *impl_;
  return impl.run("see the link close the connection", [&impl]() -> awaitable<std::string> {
    std::string received;
    char chunk[256];
    for (;;) {
      // Reads below the WebSocket layer, so that a Close frame is returned as raw bytes and not
      // answered. The end of the connection is the expected result, so the error comes back as a
      // value and does not throw.
      auto [error, size] = co_await impl.ws->next_layer().async_read_some(
          net::buffer(chunk), net::as_tuple(use_awaitable));
      received.append(chunk, size);
      if (error)
        co_return received;
    }
  });
}

unsigned short closed_port() {
  // The acceptor closes on return, which leaves a port with no listener. Nothing reserves it
  // afterwards, so use it soon.
  net::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

}  // namespace stage_test

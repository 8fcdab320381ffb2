#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "loopback_peers.h"

namespace load_test {

namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;
constexpr auto no_throw = net::as_tuple(net::use_awaitable);

struct CountingStagePeer::Impl {
  net::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), 0)};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::size_t open = 0;
  std::thread thread;

  Impl() {
    net::co_spawn(io, accept(), net::detached);
    thread = std::thread([this] { io.run(); });
  }
  ~Impl() {
    net::post(io, [this] { acceptor.close(); });
    io.stop();
    thread.join();
  }

  void count(int change) {
    std::lock_guard lock(mutex);
    open += change;
    changed.notify_all();
  }

  net::awaitable<void> accept() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(no_throw);
      if (error == net::error::operation_aborted)
        co_return;
      if (!error)
        net::co_spawn(io, serve(std::move(socket)), net::detached);
    }
  }

  // Open from the accepted connection until the socket is closed.
  net::awaitable<void> serve(tcp::socket socket) {
    count(+1);
    websocket::stream<tcp::socket> ws(std::move(socket));
    auto [handshake_error] = co_await ws.async_accept(no_throw);
    boost::beast::flat_buffer buffer;
    while (!handshake_error) {
      auto [error, size] = co_await ws.async_read(buffer, no_throw);
      if (error)
        break;
      buffer.clear();
    }
    boost::system::error_code ignored;
    ws.next_layer().close(ignored);
    count(-1);
  }
};

CountingStagePeer::CountingStagePeer() : impl_(std::make_unique<Impl>()) {}
CountingStagePeer::~CountingStagePeer() = default;

std::string CountingStagePeer::host() const {
  return "127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
}

std::size_t CountingStagePeer::open_connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open;
}

bool CountingStagePeer::wait_until_open_at_most(std::size_t count,
                                                std::chrono::seconds bound) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, bound, [&] { return impl_->open <= count; });
}

}  // namespace load_test

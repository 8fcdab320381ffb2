/*
 * Serves the WebSocket links a test opens and tells it how many are open. Each accepted socket
 * runs serve() on the server's one thread while the test's thread reads the count; the mutex
 * guards it between the two, and changed wakes a waiter. Errors come back as values instead of
 * exceptions, so a failed handshake or a broken link still reaches the closing lines and is
 * counted out.
 */
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <mutex>

#include "loopback_peers.h"
#include "loopback_server.h"

namespace load_test {

namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;
constexpr auto no_throw = net::as_tuple(net::use_awaitable);

struct CountingStagePeer::Impl {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::size_t open = 0;
  // Last, so that it stops serving before the count goes.
  LoopbackServer server{[this](tcp::socket socket) { return serve(std::move(socket)); }};

  void count(int change) {
    std::lock_guard lock(mutex);
    // A change of -1 wraps in the unsigned sum and still subtracts one: 3 becomes 2.
    open += change;
    changed.notify_all();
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
      // async_read appends, so without this the messages of a long link would pile up in memory.
      buffer.clear();
    }
    boost::system::error_code ignored;
    // Closed before the count drops, so a waiter woken by the lower count knows the socket is
    // already gone.
    ws.next_layer().close(ignored);
    count(-1);
  }
};

CountingStagePeer::CountingStagePeer() : impl_(std::make_unique<Impl>()) {}
CountingStagePeer::~CountingStagePeer() = default;

std::string CountingStagePeer::host() const {
  return impl_->server.host();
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

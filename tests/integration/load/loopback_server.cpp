/*
 * Runs one accept loop and the coroutines it spawns on a single thread, so connections can share
 * state among themselves without locks.
 */
#include "loopback_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace load_test {

namespace net = boost::asio;
using tcp = net::ip::tcp;

LoopbackServer::LoopbackServer(Serve serve)
    : serve_(std::move(serve)),
      acceptor_(io_, tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), 0)) {
  // Spawned before the thread starts, since run() returns at once when it has no work.
  net::co_spawn(io_, accept(), net::detached);
  thread_ = std::thread([this] { io_.run(); });
}

LoopbackServer::~LoopbackServer() {
  net::post(io_, [this] { acceptor_.close(); });
  io_.stop();
  // The thread uses the members, so it must end before they are destroyed.
  thread_.join();
}

std::string LoopbackServer::host() const {
  return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
}

net::awaitable<void> LoopbackServer::accept() {
  for (;;) {
    auto [error, socket] = co_await acceptor_.async_accept(net::as_tuple(net::use_awaitable));
    if (error == net::error::operation_aborted)
      co_return;
    // Any other error costs only that one connection; the loop goes on accepting.
    if (!error)
      net::co_spawn(io_, serve_(std::move(socket)), net::detached);
  }
}

}  // namespace load_test

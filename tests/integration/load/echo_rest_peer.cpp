#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>
#include <thread>

#include "loopback_peers.h"

namespace load_test {

namespace net = boost::asio;
using tcp = net::ip::tcp;
constexpr auto no_throw = net::as_tuple(net::use_awaitable);

struct EchoRestPeer::Impl {
  net::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), 0)};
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

  net::awaitable<void> accept() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(no_throw);
      if (error == net::error::operation_aborted)
        co_return;
      if (!error)
        net::co_spawn(io, serve(std::move(socket)), net::detached);
    }
  }

  static net::awaitable<void> serve(tcp::socket socket) {
    std::string request;
    auto [error, size] =
        co_await net::async_read_until(socket, net::dynamic_buffer(request), "\r\n\r\n", no_throw);
    if (error)
      co_return;
    // "GET <target> HTTP/1.1"
    const auto target = request.substr(4, request.find(' ', 4) - 4);
    const auto response =
        "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + nlohmann::json(target).dump();
    co_await net::async_write(socket, net::buffer(response), no_throw);
  }
};

EchoRestPeer::EchoRestPeer() : impl_(std::make_unique<Impl>()) {}
EchoRestPeer::~EchoRestPeer() = default;

std::string EchoRestPeer::host() const {
  return "127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
}

}  // namespace load_test

/*
 * Answers an HTTP GET with its own target as JSON, so that a caller can tell whether a reply
 * belongs to its request.
 */
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "loopback_peers.h"
#include "loopback_server.h"

namespace load_test {

namespace net = boost::asio;
using tcp = net::ip::tcp;
constexpr auto no_throw = net::as_tuple(net::use_awaitable);

struct EchoRestPeer::Impl {
  LoopbackServer server{serve};

  // In "GET /v1/load/7 HTTP/1.1" the space after the target is found at index 14, so 14 - 4 = 10
  // characters are taken from index 4.
  static net::awaitable<void> serve(tcp::socket socket) {
    std::string request;
    auto [error, size] =
        co_await net::async_read_until(socket, net::dynamic_buffer(request), "\r\n\r\n", no_throw);
    if (error)
      co_return;
    // "GET <target> HTTP/1.1"
    const auto target = request.substr(4, request.find(' ', 4) - 4);
    // No length is sent: the body ends where the connection does, when the coroutine returns and
    // its socket is destroyed.
    const auto response =
        "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + nlohmann::json(target).dump();
    co_await net::async_write(socket, net::buffer(response), no_throw);
  }
};

EchoRestPeer::EchoRestPeer() : impl_(std::make_unique<Impl>()) {}
EchoRestPeer::~EchoRestPeer() = default;

std::string EchoRestPeer::host() const {
  return impl_->server.host();
}

}  // namespace load_test

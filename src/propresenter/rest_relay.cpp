#include "src/propresenter/rest_relay.h"

#include <netdb.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <optional>
#include <tuple>

#include "shell/commands/os_error.h"
#include "shell/runtime/no_throw.h"
#include "src/propresenter/rest_response.h"
#include "src/propresenter/tcp_connect.h"
#include "src/propresenter/validate.h"

namespace propresenter {
namespace {

namespace net = boost::asio;
using net::ip::tcp;
using net::experimental::awaitable_operators::operator||;
using boost::system::error_code;

constexpr std::size_t response_cap = 1048576;
constexpr std::size_t first_buffer_capacity = 8192;

// Only the system and generic categories carry OS error numbers.
std::string error_text(const error_code& error) {
  if (error.category() == boost::system::system_category() ||
      error.category() == boost::system::generic_category()) {
    return shell::os_error_text(error.value());
  }
  return error.message();
}

// Waits for one step or the call's deadline, whichever comes first, and cancels the other.
// Nothing means the deadline came first.
template <class Outcome>
net::awaitable<std::optional<Outcome>> before_deadline(net::steady_timer& deadline,
                                                       net::awaitable<Outcome> step) {
  auto first = co_await (std::move(step) || deadline.async_wait(shell::no_throw));
  if (first.index() != 0)
    co_return std::nullopt;
  co_return std::get<0>(std::move(first));
}

std::string connect_failure_text(const TcpConnectError& failure) {
  switch (failure.step) {
    case TcpConnectError::Step::lookup:
      return "failed to lookup address information: " + (failure.lookup_status == EAI_SYSTEM
                                                             ? error_text(failure.error)
                                                             : gai_strerror(failure.lookup_status));
    case TcpConnectError::Step::no_address:
      return "could not resolve to any address";
    case TcpConnectError::Step::attempt:
      break;
  }
  return error_text(failure.error);
}

// Connects to the address as given. Errors are the reason that follows "connect {host}: ".
net::awaitable<shell::Result<void>> connect(const shell::Runtime& runtime, tcp::socket& socket,
                                            const HostAddress& address,
                                            net::steady_timer& deadline) {
  if (!address.port)
    co_return shell::fail("invalid socket address");
  const auto port = port_number(*address.port);
  if (!port)
    co_return shell::fail("invalid port value");
  auto connected =
      co_await before_deadline(deadline, tcp_connect(runtime, socket, address.name, *port));
  if (!connected)
    co_return shell::fail("timed out");
  if (const auto& failure = *connected)
    co_return shell::fail(connect_failure_text(*failure));
  co_return shell::Result<void>{};
}

// Reads until the peer closes. The buffer may hold one byte past the cap, which tells a response
// of exactly the cap from a longer one; the rest of a longer response is never read.
net::awaitable<shell::Result<std::string>> read_response(tcp::socket& socket,
                                                         net::steady_timer& deadline,
                                                         const std::string& host) {
  std::string response(first_buffer_capacity, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == response.size())
      response.resize(std::min(2 * response.size(), response_cap + 1));
    auto read = co_await before_deadline(
        deadline,
        socket.async_read_some(net::buffer(response.data() + filled, response.size() - filled),
                               shell::no_throw));
    if (!read)
      co_return shell::fail("read: timed out");
    const auto [error, count] = *read;
    filled += count;
    if (filled > response_cap) {
      co_return shell::fail("response from " + host + " exceeded " + std::to_string(response_cap) +
                            " bytes");
    }
    if (error == net::error::eof)
      break;
    if (error)
      co_return shell::fail("read: " + error_text(error));
  }
  response.resize(filled);
  co_return response;
}

// co_spawn needs a default value to report an exception with, which a Result does not have.
template <class T>
net::awaitable<std::optional<T>> in_optional(net::awaitable<T> work) {
  co_return co_await std::move(work);
}

// Runs on a strand, so that each step and the deadline it races never run at the same time.
net::awaitable<shell::Result<nlohmann::json>> relay(const shell::Runtime& runtime, std::string host,
                                                    std::string path, RestLimits limits) {
  auto address = validate_host(host);
  if (!address)
    co_return shell::fail(std::move(address).error());
  if (auto checked = validate_path(path); !checked)
    co_return shell::fail(std::move(checked).error());
  path.erase(0, path.find_first_not_of('/'));

  const auto executor = co_await net::this_coro::executor;
  net::steady_timer deadline(executor, limits.timeout);
  tcp::socket socket(executor);  // closed by its destructor on every way out

  if (auto connected = co_await connect(runtime, socket, *address, deadline); !connected) {
    co_return shell::fail("connect " + address->text + ": " + connected.error());
  }

  const std::string request = "GET /" + path + " HTTP/1.1\r\nHost: " + address->text +
                              "\r\nConnection: close\r\nUser-Agent: Veloriant-Desktop\r\n\r\n";
  auto written = co_await before_deadline(
      deadline, net::async_write(socket, net::buffer(request), shell::no_throw));
  if (!written)
    co_return shell::fail("write: timed out");
  const auto [write_error, count] = *written;
  if (write_error)
    co_return shell::fail("write: " + error_text(write_error));
  if (count < request.size())
    co_return shell::fail("write: write zero");

  auto response = co_await read_response(socket, deadline, address->text);
  if (!response)
    co_return shell::fail(std::move(response).error());
  co_return parse_rest_response(*response);
}

}  // namespace

net::awaitable<shell::Result<nlohmann::json>> propresenter_rest_get(const shell::Runtime& runtime,
                                                                    std::string host,
                                                                    std::string path,
                                                                    RestLimits limits) {
  auto strand = net::make_strand(co_await net::this_coro::executor);
  auto outcome = co_await net::co_spawn(
      strand, in_optional(relay(runtime, std::move(host), std::move(path), limits)),
      net::use_awaitable);
  co_return std::move(*outcome);
}

}  // namespace propresenter

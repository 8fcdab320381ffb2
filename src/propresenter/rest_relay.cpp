#include "src/propresenter/rest_relay.h"

#include <netdb.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "src/propresenter/rest_response.h"
#include "src/propresenter/validate.h"

namespace propresenter {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::experimental::awaitable_operators::operator||;
using boost::system::error_code;

constexpr std::size_t kResponseCap = 1048576;
constexpr std::size_t kFirstCapacity = 8192;
constexpr auto kStep = asio::as_tuple(asio::use_awaitable);

using Endpoints = std::vector<tcp::endpoint>;
// The resolver's addresses, or its failure text when that is not empty.
using LookupChannel =
    asio::experimental::concurrent_channel<void(error_code, Endpoints, std::string)>;

std::string os_error_text(int number) {
  return error_code(number, boost::system::system_category()).message() + " (os error " +
         std::to_string(number) + ")";
}

// Only the system and generic categories carry OS error numbers.
std::string error_text(const error_code& error) {
  if (error.category() == boost::system::system_category() ||
      error.category() == boost::system::generic_category()) {
    return os_error_text(error.value());
  }
  return error.message();
}

// Waits for one step or the call's deadline, whichever comes first, and cancels the other.
// Nothing means the deadline came first.
template <class Outcome>
asio::awaitable<std::optional<Outcome>> before_deadline(asio::steady_timer& deadline,
                                                        asio::awaitable<Outcome> step) {
  auto first = co_await (std::move(step) || deadline.async_wait(kStep));
  if (first.index() != 0)
    co_return std::nullopt;
  co_return std::get<0>(std::move(first));
}

// Blocking: the system resolver, in its own order, stream sockets of any family.
shell::Result<Endpoints> resolve(const std::string& name, unsigned short port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) {
    return shell::fail("failed to lookup address information: " +
                       (status == EAI_SYSTEM ? os_error_text(errno) : gai_strerror(status)));
  }
  Endpoints endpoints;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if ((entry->ai_family == AF_INET || entry->ai_family == AF_INET6) &&
        entry->ai_addrlen <= tcp::endpoint().capacity()) {
      tcp::endpoint endpoint;
      std::memcpy(endpoint.data(), entry->ai_addr, entry->ai_addrlen);
      endpoint.resize(entry->ai_addrlen);
      endpoints.push_back(endpoint);
    }
  }
  ::freeaddrinfo(found);
  return endpoints;
}

// The lookup runs on the blocking pool and answers over a channel rather than a plain await, so
// that the deadline can stop the wait while a slow resolver is still busy. The answer is handed
// over from a worker, which keeps the blocking thread away from the task's strand.
asio::awaitable<shell::Result<Endpoints>> lookup(const shell::Runtime& runtime, std::string name,
                                                 unsigned short port) {
  auto answer = std::make_shared<LookupChannel>(co_await asio::this_coro::executor, 1);
  asio::post(runtime.blocking_executor(), [answer, name = std::move(name), port,
                                           workers = runtime.executor()]() mutable {
    asio::post(workers, [answer = std::move(answer), resolved = resolve(name, port)]() mutable {
      if (resolved) {
        answer->try_send(error_code{}, std::move(*resolved), std::string{});
      } else {
        answer->try_send(error_code{}, Endpoints{}, std::move(resolved).error());
      }
    });
  });
  auto [channel_error, endpoints, failure] = co_await answer->async_receive(kStep);
  if (channel_error)
    co_return shell::fail(channel_error.message());
  if (!failure.empty())
    co_return shell::fail(std::move(failure));
  co_return endpoints;
}

std::optional<unsigned short> parse_port(std::string_view text) {
  unsigned short port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return port;
}

// Connects to "name:port" as given: an IPv4 literal directly, any other name through the system
// resolver, trying its addresses in order. Errors are the reason that follows "connect {host}: ".
asio::awaitable<shell::Result<void>> connect(const shell::Runtime& runtime, tcp::socket& socket,
                                             std::string_view address,
                                             asio::steady_timer& deadline) {
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos)
    co_return shell::fail("invalid socket address");
  const std::string name(address.substr(0, colon));
  const auto port = parse_port(address.substr(colon + 1));
  if (!port)
    co_return shell::fail("invalid port value");

  Endpoints endpoints;
  error_code not_literal;
  const auto literal = asio::ip::make_address_v4(name, not_literal);
  if (!not_literal) {
    endpoints.emplace_back(literal, *port);
  } else {
    auto resolved = co_await before_deadline(deadline, lookup(runtime, name, *port));
    if (!resolved)
      co_return shell::fail("timed out");
    if (!*resolved)
      co_return shell::fail(std::move(*resolved).error());
    endpoints = std::move(**resolved);
  }
  if (endpoints.empty())
    co_return shell::fail("could not resolve to any address");

  error_code last_error;
  for (const tcp::endpoint& endpoint : endpoints) {
    error_code ignored;
    socket.close(ignored);  // a failed attempt leaves the socket open for its own family
    auto attempt = co_await before_deadline(deadline, socket.async_connect(endpoint, kStep));
    if (!attempt)
      co_return shell::fail("timed out");
    last_error = std::get<0>(*attempt);
    if (!last_error)
      co_return shell::Result<void>{};
  }
  co_return shell::fail(error_text(last_error));
}

// Reads until the peer closes. The buffer may hold one byte past the cap, which tells a response
// of exactly the cap from a longer one; the rest of a longer response is never read.
asio::awaitable<shell::Result<std::string>> read_response(tcp::socket& socket,
                                                          asio::steady_timer& deadline,
                                                          const std::string& host) {
  std::string response(kFirstCapacity, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == response.size())
      response.resize(std::min(2 * response.size(), kResponseCap + 1));
    auto read = co_await before_deadline(
        deadline, socket.async_read_some(
                      asio::buffer(response.data() + filled, response.size() - filled), kStep));
    if (!read)
      co_return shell::fail("read: timed out");
    const auto [error, count] = *read;
    filled += count;
    if (filled > kResponseCap) {
      co_return shell::fail("response from " + host + " exceeded " + std::to_string(kResponseCap) +
                            " bytes");
    }
    if (error == asio::error::eof)
      break;
    if (error)
      co_return shell::fail("read: " + error_text(error));
  }
  response.resize(filled);
  co_return response;
}

// co_spawn needs a default value to report an exception with, which a Result does not have.
template <class T>
asio::awaitable<std::optional<T>> in_optional(asio::awaitable<T> work) {
  co_return co_await std::move(work);
}

// Runs on a strand, so that each step and the deadline it races never run at the same time.
asio::awaitable<shell::Result<nlohmann::json>> relay(const shell::Runtime& runtime,
                                                     std::string host, std::string path,
                                                     RestLimits limits) {
  if (auto checked = validate_host(host); !checked)
    co_return shell::fail(std::move(checked).error());
  if (auto checked = validate_path(path); !checked)
    co_return shell::fail(std::move(checked).error());
  path.erase(0, path.find_first_not_of('/'));

  const auto executor = co_await asio::this_coro::executor;
  asio::steady_timer deadline(executor, limits.timeout);
  tcp::socket socket(executor);  // closed by its destructor on every way out

  if (auto connected = co_await connect(runtime, socket, host, deadline); !connected) {
    co_return shell::fail("connect " + host + ": " + connected.error());
  }

  const std::string request = "GET /" + path + " HTTP/1.1\r\nHost: " + host +
                              "\r\nConnection: close\r\nUser-Agent: Veloriant-Desktop\r\n\r\n";
  auto written =
      co_await before_deadline(deadline, asio::async_write(socket, asio::buffer(request), kStep));
  if (!written)
    co_return shell::fail("write: timed out");
  const auto [write_error, count] = *written;
  if (write_error)
    co_return shell::fail("write: " + error_text(write_error));
  if (count < request.size())
    co_return shell::fail("write: write zero");

  auto response = co_await read_response(socket, deadline, host);
  if (!response)
    co_return shell::fail(std::move(response).error());
  co_return parse_rest_response(*response);
}

}  // namespace

asio::awaitable<shell::Result<nlohmann::json>> propresenter_rest_get(const shell::Runtime& runtime,
                                                                     std::string host,
                                                                     std::string path,
                                                                     RestLimits limits) {
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  auto outcome = co_await asio::co_spawn(
      strand, in_optional(relay(runtime, std::move(host), std::move(path), limits)),
      asio::use_awaitable);
  co_return std::move(*outcome);
}

}  // namespace propresenter

#include "src/propresenter/tcp_connect.h"

#include <netdb.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>
#include <variant>
#include <vector>

#include "shell/runtime.h"

namespace propresenter {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

constexpr auto kStep = asio::as_tuple(asio::use_awaitable);

using Endpoints = std::vector<tcp::endpoint>;
using Lookup = std::variant<Endpoints, TcpConnectError>;
using LookupChannel = asio::experimental::concurrent_channel<void(error_code, Lookup)>;

// The code the library's own resolver gives for a getaddrinfo status, so that a failed lookup
// reads the same whichever way the name was looked up.
error_code resolver_error(int status, int system_error) {
  switch (status) {
    case EAI_AGAIN:
      return asio::error::host_not_found_try_again;
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return asio::error::host_not_found;
    case EAI_FAIL:
      return asio::error::no_recovery;
    case EAI_SERVICE:
      return asio::error::service_not_found;
    case EAI_FAMILY:
      return asio::error::address_family_not_supported;
    case EAI_MEMORY:
      return asio::error::no_memory;
    case EAI_SOCKTYPE:
      return asio::error::socket_type_not_supported;
    case EAI_BADFLAGS:
      return asio::error::invalid_argument;
    default:  // EAI_SYSTEM
      return error_code(system_error, boost::system::system_category());
  }
}

// Blocking: the system resolver, in its own order, stream sockets of any family.
Lookup resolve(const std::string& name, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) {
    return TcpConnectError{TcpConnectError::Step::lookup, resolver_error(status, errno), status};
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
// that a cancelled wait ends while a slow resolver is still busy. The answer is handed over from
// a worker, which keeps the blocking thread away from the task's strand.
asio::awaitable<Lookup> lookup(const shell::Runtime& runtime, std::string name,
                               std::uint16_t port) {
  auto answer = std::make_shared<LookupChannel>(co_await asio::this_coro::executor, 1);
  asio::post(runtime.blocking_executor(), [answer, name = std::move(name), port,
                                           workers = runtime.executor()]() mutable {
    asio::post(workers, [answer = std::move(answer), found = resolve(name, port)]() mutable {
      answer->try_send(error_code{}, std::move(found));
    });
  });
  auto [channel_error, found] = co_await answer->async_receive(kStep);
  // Only a cancelled wait fails, and the race that cancelled it drops what it returns.
  if (channel_error)
    co_return TcpConnectError{TcpConnectError::Step::attempt, channel_error};
  co_return found;
}

}  // namespace

asio::awaitable<std::optional<TcpConnectError>> tcp_connect(const shell::Runtime& runtime,
                                                            tcp::socket& socket,
                                                            const std::string& name,
                                                            std::uint16_t port) {
  Endpoints endpoints;
  error_code not_literal;
  const auto literal = asio::ip::make_address_v4(name, not_literal);
  if (!not_literal) {
    endpoints.emplace_back(literal, port);
  } else {
    auto found = co_await lookup(runtime, name, port);
    if (auto* failure = std::get_if<TcpConnectError>(&found))
      co_return *failure;
    endpoints = std::get<Endpoints>(std::move(found));
  }
  if (endpoints.empty())
    co_return TcpConnectError{TcpConnectError::Step::no_address, asio::error::not_found};

  error_code last_error;
  for (const tcp::endpoint& endpoint : endpoints) {
    error_code ignored;
    socket.close(ignored);  // a failed attempt leaves the socket open for its own family
    std::tie(last_error) = co_await socket.async_connect(endpoint, kStep);
    if (!last_error)
      co_return std::nullopt;
  }
  co_return TcpConnectError{TcpConnectError::Step::attempt, last_error};
}

}  // namespace propresenter

#include "src/propresenter/tcp_connect.h"

#include <netdb.h>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>
#include <variant>
#include <vector>

#include "shell/no_throw.h"
#include "shell/one_shot.h"
#include "shell/runtime.h"

namespace propresenter {
namespace {

namespace net = boost::asio;
using boost::system::error_code;
using net::ip::tcp;

using shell::no_throw;

using Endpoints = std::vector<tcp::endpoint>;
using Lookup = std::variant<Endpoints, TcpConnectError>;

// The code the library's own resolver gives for a getaddrinfo status, so that a failed lookup
// reads the same whichever way the name was looked up.
error_code lookup_error_code(int status, int system_error) {
  switch (status) {
    case EAI_AGAIN:
      return net::error::host_not_found_try_again;
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return net::error::host_not_found;
    case EAI_FAIL:
      return net::error::no_recovery;
    case EAI_SERVICE:
      return net::error::service_not_found;
    case EAI_FAMILY:
      return net::error::address_family_not_supported;
    case EAI_MEMORY:
      return net::error::no_memory;
    case EAI_SOCKTYPE:
      return net::error::socket_type_not_supported;
    case EAI_BADFLAGS:
      return net::error::invalid_argument;
    default:  // EAI_SYSTEM
      return error_code(system_error, boost::system::system_category());
  }
}

// Blocking: the system resolver, in its own order, stream sockets of any family.
Lookup look_up_blocking(const std::string& name, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) {
    return TcpConnectError{TcpConnectError::Step::lookup, lookup_error_code(status, errno), status};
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

// The lookup runs on the blocking pool and answers through a one-shot rather than a plain await,
// so that a cancelled wait ends while a slow resolver is still busy. The answer is handed over from
// a worker, which keeps the blocking thread away from the task's strand.
net::awaitable<Lookup> lookup(const shell::Runtime& runtime, std::string name, std::uint16_t port) {
  auto [answer, receiver] = shell::make_one_shot<Lookup>(co_await net::this_coro::executor);
  net::post(runtime.blocking_executor(), [answer = std::move(answer), name = std::move(name), port,
                                          workers = runtime.executor()]() mutable {
    net::post(workers,
              [answer = std::move(answer), found = look_up_blocking(name, port)]() mutable {
                std::move(answer).send(std::move(found));
              });
  });
  auto found = co_await receiver.receive();
  // Nothing comes only when the wait was cancelled, and the race that cancelled it drops what it
  // returns, or when the answer was dropped on its way.
  if (!found)
    co_return TcpConnectError{TcpConnectError::Step::attempt, net::error::operation_aborted};
  co_return std::move(*found);
}

}  // namespace

net::awaitable<std::optional<TcpConnectError>> tcp_connect(const shell::Runtime& runtime,
                                                           tcp::socket& socket,
                                                           const std::string& name,
                                                           std::uint16_t port) {
  Endpoints endpoints;
  error_code not_literal;
  const auto literal = net::ip::make_address_v4(name, not_literal);
  if (!not_literal) {
    endpoints.emplace_back(literal, port);
  } else {
    auto found = co_await lookup(runtime, name, port);
    if (auto* failure = std::get_if<TcpConnectError>(&found))
      co_return *failure;
    endpoints = std::get<Endpoints>(std::move(found));
  }
  if (endpoints.empty())
    co_return TcpConnectError{TcpConnectError::Step::no_address, net::error::not_found};

  error_code last_error;
  for (const tcp::endpoint& endpoint : endpoints) {
    error_code ignored;
    socket.close(ignored);  // a failed attempt leaves the socket open for its own family
    std::tie(last_error) = co_await socket.async_connect(endpoint, no_throw);
    if (!last_error)
      co_return std::nullopt;
  }
  co_return TcpConnectError{TcpConnectError::Step::attempt, last_error};
}

}  // namespace propresenter

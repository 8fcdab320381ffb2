#include "src/propresenter/tcp_connect.h"

#include <netdb.h>

#include <boost/asio/error.hpp>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "shell/runtime/abandonable.h"
#include "shell/runtime/no_throw.h"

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

// A resolver may hold a lookup for minutes and nothing interrupts it, so it runs on a thread that
// a cancelled wait leaves behind and that quitting abandons rather than waits for.
net::awaitable<Lookup> lookup(const shell::Runtime& runtime, std::string name, std::uint16_t port) {
  // Named, not a temporary in the co_await: GCC 12 destroys such a lambda's captures twice.
  auto look_up = [name = std::move(name), port] { return look_up_blocking(name, port); };
  auto found = co_await shell::run_abandonable(runtime, std::move(look_up));
  // Nothing comes only when the wait was cancelled, and the race that cancelled it drops what it
  // returns, or when the runtime stopped.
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

#pragma once
// The one way both links open their TCP connection to ProPresenter.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <cstdint>
#include <optional>
#include <string>

namespace shell {
class Runtime;
}

namespace propresenter {

struct TcpConnectError {
  enum class Step {
    lookup,      // the system resolver failed
    no_address,  // the name resolved to no address
    attempt,     // every address was tried
  };
  Step step;
  // As the library's own resolver or socket reports it: for an attempt, the last one's failure.
  boost::system::error_code error;
  int lookup_status = 0;  // lookup: the system resolver's status, for its own description
};

// Connects `socket` to `name` and `port`: an IPv4 literal directly, any other name through the
// system resolver on a thread that quitting abandons (shell/runtime/abandonable.h), trying its
// addresses in the resolver's order. Nothing means connected. Every wait can be cancelled, so the
// caller bounds the whole step by racing it against its deadline or stop signal.
boost::asio::awaitable<std::optional<TcpConnectError>> tcp_connect(
    const shell::Runtime& runtime, boost::asio::ip::tcp::socket& socket, const std::string& name,
    std::uint16_t port);

}  // namespace propresenter

#include "src/propresenter/dead_host.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

namespace propresenter {
namespace {

void set_option(int descriptor, int level, int name, int value) {
  // Best effort: without the option the link still works, only slower to notice a dead host.
  (void)::setsockopt(descriptor, level, name, &value, sizeof value);
}

}  // namespace

void watch_for_dead_host(boost::asio::ip::tcp::socket& socket, const LinkSettings& settings) {
  const int descriptor = socket.native_handle();
  set_option(descriptor, SOL_SOCKET, SO_KEEPALIVE, 1);
  set_option(descriptor, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(settings.probe_idle.count()));
  set_option(descriptor, IPPROTO_TCP, TCP_KEEPINTVL,
             static_cast<int>(settings.probe_interval.count()));
  // With a user timeout set, it alone decides when unanswered probes end the connection; the
  // count is for systems that ignore it.
  const auto probes =
      (settings.unacknowledged_limit - settings.probe_idle) / settings.probe_interval;
  set_option(descriptor, IPPROTO_TCP, TCP_KEEPCNT,
             static_cast<int>(std::max<decltype(probes)>(probes, 1)));
  set_option(descriptor, IPPROTO_TCP, TCP_USER_TIMEOUT,
             static_cast<int>(settings.unacknowledged_limit.count()));
}

bool dropped_by_system(boost::asio::ip::tcp::socket& socket) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(socket.native_handle(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
    return false;
  // A peer's orderly end leaves the connection waiting for our own close; one the system
  // abandoned is closed already.
  return info.tcpi_state == TCP_CLOSE;
}

}  // namespace propresenter

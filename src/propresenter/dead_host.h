#pragma once
// Dead-host detection on a link's TCP socket, left to the system: keep-alive probes and a bound
// on unacknowledged data end the connection of a host that is gone.

#include <boost/asio/ip/tcp.hpp>

#include "src/propresenter/link_settings.h"

namespace propresenter {

// Turns on keep-alive probes and the unacknowledged-data bound of `settings`. A socket that
// refuses them works on without.
void watch_for_dead_host(boost::asio::ip::tcp::socket& socket, const LinkSettings& settings);

// Whether the system gave up on the connection (probes or data unacknowledged), as opposed to the
// peer ending it. Both can read as the end of the stream.
bool dropped_by_system(boost::asio::ip::tcp::socket& socket);

}  // namespace propresenter

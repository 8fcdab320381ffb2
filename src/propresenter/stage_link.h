#pragma once
// The live stage-display link. Connecting answers at once; everything that
// happens to the link later reaches the page as "propresenter:status" and
// "propresenter:slide" events. At most one link is wanted: a new one stops
// the previous one.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <string>

#include "shell/result.h"
#include "src/propresenter/host_address.h"
#include "src/propresenter/propresenter_state.h"

namespace shell {
class App;
}

namespace propresenter {

// How long an open link waits while nothing at all arrives from the stage display: after
// `ping_after` it sends a ping, after `give_up_after` it ends with an error. A peer that answers
// pings keeps the link up however long its slides stay the same.
struct KeepAlive {
  std::chrono::milliseconds ping_after;
  std::chrono::milliseconds give_up_after;
};
inline constexpr KeepAlive stage_keep_alive{std::chrono::seconds(15), std::chrono::seconds(30)};

// For tests that cannot wait that long: links that open after this call use `times` instead.
void set_keep_alive_for_testing(KeepAlive times);

// The body of one link's task: connects to the stage display at `address`
// (ws://, path "/stagedisplay"), authenticates with `password` and reads until
// the stage display closes the link, a read fails, the stage display stops
// answering or `stop` fires. It never retries.
boost::asio::awaitable<void> run_stage_loop(shell::App app, HostAddress address,
                                            std::string password, StopReceiver stop);

// Checks `host`, stops the previous link and starts a new one in the
// background. Fails only when the host is refused; nothing else happens then.
shell::Result<void> propresenter_stage_connect(const shell::App& app, PropresenterState& state,
                                               std::string host, std::string password);

// Stops the running link, if there is one.
void propresenter_stage_disconnect(PropresenterState& state);

}  // namespace propresenter

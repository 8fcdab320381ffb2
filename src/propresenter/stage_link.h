#pragma once
// The live stage-display link. Connecting answers at once; everything that
// happens to the link later reaches the page as "propresenter:status" and
// "propresenter:slide" events. At most one link is wanted: a new one stops
// the previous one.

#include <boost/asio/awaitable.hpp>
#include <string>

#include "shell/result.h"
#include "src/propresenter/propresenter_state.h"

namespace shell {
class App;
}

namespace propresenter {

// The body of one link's task: connects to `url` ("ws://HOST/stagedisplay"),
// authenticates with `password` and reads until the stage display closes the
// link, a read fails or `stop` fires. It never retries.
boost::asio::awaitable<void> run_stage_loop(shell::App app, std::string url, std::string password,
                                            StopReceiver stop);

// Checks `host`, stops the previous link and starts a new one in the
// background. Fails only when the host is refused; nothing else happens then.
shell::Result<void> propresenter_stage_connect(const shell::App& app, PropresenterState& state,
                                               std::string host, std::string password);

// Stops the running link, if there is one.
void propresenter_stage_disconnect(PropresenterState& state);

}  // namespace propresenter

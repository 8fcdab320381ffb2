#pragma once
// The live stage-display link. Connecting answers at once; everything that happens to the link
// later reaches the page as "propresenter:status" and "propresenter:slide" events. At most one link
// is wanted: a new one stops the previous one.

#include <string>

#include "shell/commands/result.h"
#include "src/propresenter/propresenter_state.h"

namespace shell {
class App;
}

namespace propresenter {

// Checks `host`, stops the previous link and starts a new one in the background: it connects to
// ws://{host}/stagedisplay, authenticates with `password` and reads until the stage display closes
// the link, a read fails, the host is gone or a stop comes. It never retries. Fails only when the
// host is refused; nothing else happens then.
shell::Result<void> propresenter_stage_connect(const shell::App& app, PropresenterState& state,
                                               std::string host, std::string password);

// Stops the running link, if there is one.
void propresenter_stage_disconnect(PropresenterState& state);

}  // namespace propresenter

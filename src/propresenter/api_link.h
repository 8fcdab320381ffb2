#pragma once
// The live link to ProPresenter's official network API (7.9 and later): one HTTP/1.1 connection
// that asks for the slide status as a stream and reports each change. Connecting answers at once;
// everything later reaches the page as the same "propresenter:status" and "propresenter:slide"
// events as the stage link's. At most one API link is wanted: a new one stops the previous one.
// The API link and the stage link are independent.

#include <string>

#include "shell/commands/result.h"
#include "src/propresenter/propresenter_state.h"

namespace shell {
class App;
}

namespace propresenter {

// Checks `host` as the stage link does, stops the previous API link and starts a new one in the
// background: it sends "GET /v1/status/slide?chunked=true" and reads the streamed updates until
// ProPresenter ends the stream, a read fails, the host is gone or a stop comes. It never retries.
// Fails only when the host is refused; nothing else happens then.
shell::Result<void> propresenter_api_connect(const shell::App& app, PropresenterState& state,
                                             std::string host);

// Stops the running API link, if there is one, without an event.
void propresenter_api_disconnect(PropresenterState& state);

}  // namespace propresenter

#pragma once
// The managed state of the stage-display link: the stop signal of the newest
// link. Its lock is held only to swap or take that signal.

#include <chrono>
#include <mutex>
#include <optional>

#include "shell/one_shot.h"

namespace propresenter {

// Sending stops the link; so does dropping it, so no link outlives the state that started it.
using StopSender = shell::OneShotSender<>;
// Owned by the link's task: ready once the link is told to stop.
using StopReceiver = shell::OneShotReceiver<>;

struct PropresenterState {
  std::mutex mutex;
  std::optional<StopSender> stop;  // the newest link's, or empty
};

// Stops the newest link, if there is one, and waits until its task has ended (its Close written,
// its connection closed) or `bound` has passed. For the end of the application, which must not
// hang on a peer that takes nothing in.
void stop_link_and_wait(PropresenterState& state, std::chrono::milliseconds bound);

}  // namespace propresenter

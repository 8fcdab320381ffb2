#pragma once
// The managed state of the ProPresenter links: the settings they were given at assembly and the
// stop signal of each kind of link's newest task. Each lock is held only to swap or take a signal.

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <mutex>
#include <optional>

#include "shell/runtime/one_shot.h"
#include "src/propresenter/link_settings.h"

namespace propresenter {

// Sending stops the link; so does dropping it, so no link outlives the state that started it.
using StopSender = shell::OneShotSender<>;
// Owned by the link's task: ready once the link is told to stop.
using StopReceiver = shell::OneShotReceiver<>;

// At most one link of a kind is wanted: a new one stops the one before.
struct LinkSlot {
  std::mutex mutex;
  std::optional<StopSender> stop;  // the newest link's, or empty
};

// Stops the slot's link, if any, and returns the stop signal of its successor.
StopReceiver replace_link(LinkSlot& slot, const boost::asio::any_io_executor& executor);

// Stops the slot's link, if any.
void stop_link(LinkSlot& slot);

struct PropresenterState {
  explicit PropresenterState(LinkSettings settings = {}) : settings(settings) {}

  const LinkSettings settings;
  LinkSlot stage;  // the stage display's WebSocket
  LinkSlot api;    // the official API's slide status stream
};

// Stops both links, if they run, and waits until their tasks have ended (a Close written,
// connections closed) or `bound` has passed. For the end of the application, which must not hang
// on a peer that takes nothing in.
void stop_link_and_wait(PropresenterState& state, std::chrono::milliseconds bound);

}  // namespace propresenter

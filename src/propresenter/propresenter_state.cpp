#include "src/propresenter/propresenter_state.h"

#include <utility>

namespace propresenter {

void stop_link_and_wait(PropresenterState& state, std::chrono::milliseconds bound) {
  std::optional<StopSender> stop;
  {
    std::lock_guard lock(state.mutex);
    stop = std::exchange(state.stop, std::nullopt);
  }
  if (!stop)
    return;
  // The receiving end lives as long as the link's task.
  const auto ended = stop->both_gone();
  std::move(*stop).send();
  ended.wait_for(bound);
}

}  // namespace propresenter

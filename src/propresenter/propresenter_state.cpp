#include "src/propresenter/propresenter_state.h"

#include <utility>

namespace propresenter {
namespace {

std::optional<StopSender> take(LinkSlot& slot) {
  std::lock_guard lock(slot.mutex);
  return std::exchange(slot.stop, std::nullopt);
}

}  // namespace

StopReceiver replace_link(LinkSlot& slot, const boost::asio::any_io_executor& executor) {
  auto [sender, receiver] = shell::make_one_shot(executor);
  std::lock_guard lock(slot.mutex);
  if (auto previous = std::exchange(slot.stop, std::move(sender)))
    std::move(*previous).send();
  return std::move(receiver);
}

void stop_link(LinkSlot& slot) {
  if (auto stop = take(slot))
    std::move(*stop).send();
}

void stop_link_and_wait(PropresenterState& state, std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  std::optional<StopSender> stops[] = {take(state.stage), take(state.api)};
  std::optional<std::shared_future<void>> ends[2];
  // Both are told first, so that they take their leave at the same time.
  for (int i = 0; i < 2; ++i) {
    if (!stops[i])
      continue;
    // The receiving end lives as long as the link's task.
    ends[i] = stops[i]->both_gone();
    std::move(*stops[i]).send();
  }
  for (const auto& ended : ends) {
    if (ended)
      ended->wait_until(until);
  }
}

}  // namespace propresenter

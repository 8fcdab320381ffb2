/*
 * Queues events for one page, moving between idle, to_take and sending under one mutex. A put that
 * returns true obliges the main thread to call take until it gives nothing or a batch that wants a
 * reply. After such a batch, sent or restart opens the outbox again.
 */
#include "shell/app/event_outbox.h"

#include <iterator>
#include <unordered_set>
#include <utility>

namespace shell {

bool EventOutbox::put(OutgoingEvent event, const HandOver& hand_over) {
  std::lock_guard lock(mutex_);
  // Called with the mutex held, so no later event can overtake this one; hand_over must not call
  // back into this outbox, which would lock the mutex twice.
  if (state_ == State::idle && hand_over && hand_over(event))
    return false;
  events_.push_back(std::move(event));
  if (events_.size() > capacity_)
    keep_latest_states();
  if (state_ != State::idle)
    return false;
  state_ = State::to_take;
  return true;
}

void EventOutbox::keep_latest_states() {
  std::unordered_set<std::string> seen;
  std::deque<OutgoingEvent> kept;
  // Goes from newest to oldest, so the first sight of a state is its latest event: A1, B1, A2
  // leaves B1, A2.
  for (auto event = events_.rbegin(); event != events_.rend(); ++event) {
    if (event->state.empty() || seen.insert(event->state).second)
      kept.push_front(std::move(*event));
  }
  events_ = std::move(kept);
}

std::optional<EventOutbox::Batch> EventOutbox::take() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) {
    state_ = State::idle;
    return std::nullopt;
  }
  unconfirmed_events_ += events_.size();
  const bool reply_wanted =
      ++unconfirmed_batches_ >= batches_per_reply_ || unconfirmed_events_ >= capacity_;
  if (reply_wanted)
    unconfirmed_batches_ = unconfirmed_events_ = 0;
  state_ = reply_wanted ? State::sending : State::to_take;
  Batch batch{{std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end())},
              generation_,
              reply_wanted};
  events_.clear();
  return batch;
}

bool EventOutbox::sent(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (generation != generation_ || state_ != State::sending)
    return false;
  state_ = events_.empty() ? State::idle : State::to_take;
  return state_ == State::to_take;
}

void EventOutbox::restart() {
  std::lock_guard lock(mutex_);
  events_.clear();
  ++generation_;
  unconfirmed_batches_ = unconfirmed_events_ = 0;
  // to_take stays as it is, since the take already asked for is still to come.
  if (state_ == State::sending)
    state_ = State::idle;
}

}  // namespace shell

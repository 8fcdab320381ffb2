#pragma once
// The events waiting for one web view's page. An event that finds none waiting
// may go to the page straight from its emitter; otherwise emitters on any
// thread put them in, and the main thread takes all that wait in one turn and
// hands them to the page in one delivery. The batch that brings those given
// since the last confirmation to `outbox_batches_per_reply` batches or to the
// outbox's bound in events asks the page to confirm it has had it, and the
// outbox hands out no more until it has: a page that lags (a long task, a
// stall) so holds back at most about twice the bound on its way and the bound
// here, never a queue that grows with every event. Not every batch asks, since
// a confirmation wakes both the web process and the window's process.
//
// The bound: `outbox_capacity` events. When an event would go beyond it, each
// state keeps only its latest event (a slide stands for the slide shown now,
// so nothing the page needs is lost). Events that are no state (a link's
// status, an event a page emits) are never dropped; they may go beyond the
// bound, but they come at the pace of links opening and closing and of the
// page's own calls, not at a peer's.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace shell {

inline constexpr std::size_t outbox_capacity = 1024;
inline constexpr std::size_t outbox_batches_per_reply = 16;

struct OutgoingEvent {
  std::string event;
  std::string payload_json;
  std::string state;  // what the event stands for; empty: no state, never dropped
};

class EventOutbox {
 public:
  explicit EventOutbox(std::size_t capacity = outbox_capacity,
                       std::size_t batches_per_reply = outbox_batches_per_reply)
      : capacity_(capacity), batches_per_reply_(batches_per_reply) {}

  // Takes `event` straight to the page, from the emitting thread; whether it went.
  using HandOver = std::function<bool(const OutgoingEvent&)>;

  // Any thread. An event that finds nothing waiting or on its way is handed to
  // `hand_over`, if given, and kept only when that could not take it, so that
  // events reach the page in the order they came. Whether the caller must have
  // the main thread take the events: it is so exactly once between the outbox
  // being idle and taken.
  bool put(OutgoingEvent event, const HandOver& hand_over = {});

  struct Batch {
    std::vector<OutgoingEvent> events;  // oldest first
    std::uint64_t generation;
    bool reply_wanted;  // the page confirms it, and the outbox is busy until `sent`
  };
  // Main thread, when told to take: what waits, to be taken again after it
  // unless a reply is wanted; or nothing, and the outbox is idle.
  std::optional<Batch> take();
  // Main thread: the page has had the batch of `generation`, one that wanted a
  // reply. Whether more waits, to be taken now.
  bool sent(std::uint64_t generation);
  // Main thread: a new document in the web view. What waits was for the old
  // one, and the batch on its way to it is no longer waited for.
  void restart();

 private:
  enum class State { idle, to_take, sending };

  void keep_latest_states();

  const std::size_t capacity_;
  const std::size_t batches_per_reply_;
  std::mutex mutex_;
  std::deque<OutgoingEvent> events_;
  State state_ = State::idle;
  std::uint64_t generation_ = 0;
  // Taken since the last batch that wanted a reply.
  std::size_t unconfirmed_batches_ = 0;
  std::size_t unconfirmed_events_ = 0;
};

}  // namespace shell

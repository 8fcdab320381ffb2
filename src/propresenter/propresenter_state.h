#pragma once
// The managed state of the stage-display link: the stop signal of the newest
// link. Its lock is held only to swap or take that signal.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace propresenter {

struct StopChannel;

// The sending end of a link's one-shot stop signal. Destroying it without
// sending stops the link too, so no link outlives the state that started it.
class StopSender {
 public:
  explicit StopSender(std::shared_ptr<StopChannel> channel);
  StopSender(StopSender&& other) noexcept = default;
  StopSender& operator=(StopSender&& other) noexcept;
  ~StopSender();

  // Tells the link to stop; a link that has already ended takes no notice.
  void send() &&;
  // Ready once the link's task has ended. Before send.
  std::shared_future<void> link_ended() const;

 private:
  std::shared_ptr<StopChannel> channel_;
};

// The receiving end, owned by the link's task.
class StopReceiver {
 public:
  explicit StopReceiver(std::shared_ptr<StopChannel> channel);

  // Completes once the signal has been sent or its sender is gone.
  boost::asio::awaitable<void> wait() const;
  // Whether the signal has been sent or its sender is gone; never waits.
  bool fired() const;

 private:
  std::shared_ptr<StopChannel> channel_;
};

struct StopSignal {
  StopSender sender;
  StopReceiver receiver;
};

StopSignal make_stop_signal(const boost::asio::any_io_executor& executor);

struct PropresenterState {
  std::mutex mutex;
  std::optional<StopSender> stop;  // the newest link's, or empty
};

// Stops the newest link, if there is one, and waits until its task has ended (its Close written,
// its connection closed) or `bound` has passed. For the end of the application, which must not
// hang on a peer that takes nothing in.
void stop_link_and_wait(PropresenterState& state, std::chrono::milliseconds bound);

}  // namespace propresenter

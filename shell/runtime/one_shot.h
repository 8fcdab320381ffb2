#pragma once
// A value sent at most once, from any thread, to one awaiting task. A sender
// dropped without sending wakes the receiver with nothing, so no task waits on
// a sender that is gone. Without a type it is a plain signal.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "shell/runtime/no_throw.h"

namespace shell {

namespace one_shot_detail {

// Closing the channel is the wake-up: a closed channel wakes its waiter now and
// every later wait at once, and it never blocks the sender. The state goes
// when both ends have let go, and says so through `gone`.
template <typename T>
struct State {
  explicit State(const boost::asio::any_io_executor& executor)
      : wake(executor), ended(gone.get_future().share()) {}
  ~State() { gone.set_value(); }

  std::mutex mutex;
  std::optional<T> value;
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> wake;
  std::promise<void> gone;
  std::shared_future<void> ended;
};

}  // namespace one_shot_detail

template <typename T = std::monostate>
class OneShotSender {
 public:
  explicit OneShotSender(std::shared_ptr<one_shot_detail::State<T>> state)
      : state_(std::move(state)) {}
  OneShotSender(OneShotSender&& other) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      let_go();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneShotSender() { let_go(); }

  // Hands `value` to the receiver and lets this end go.
  void send(T value = {}) && {
    if (!state_)
      return;
    {
      std::lock_guard lock(state_->mutex);
      state_->value = std::move(value);
    }
    let_go();
  }

  // Ready once both ends are gone. Take it before sending, which lets this end go.
  std::shared_future<void> both_gone() const { return state_->ended; }

 private:
  void let_go() {
    if (state_)
      state_->wake.close();
    state_.reset();
  }

  std::shared_ptr<one_shot_detail::State<T>> state_;
};

template <typename T = std::monostate>
class OneShotReceiver {
 public:
  explicit OneShotReceiver(std::shared_ptr<one_shot_detail::State<T>> state)
      : state_(std::move(state)) {}

  // Completes once the value has been sent or its sender is gone, or when the
  // wait is cancelled. The value goes to the first receive that finds it.
  boost::asio::awaitable<std::optional<T>> receive() const {
    auto state = state_;
    co_await state->wake.async_receive(no_throw);
    std::lock_guard lock(state->mutex);
    co_return std::exchange(state->value, std::nullopt);
  }

  // Whether the value has been sent or its sender is gone; never waits.
  bool ready() const { return !state_->wake.is_open(); }

 private:
  std::shared_ptr<one_shot_detail::State<T>> state_;
};

template <typename T = std::monostate>
struct OneShot {
  OneShotSender<T> sender;
  OneShotReceiver<T> receiver;
};

template <typename T = std::monostate>
OneShot<T> make_one_shot(const boost::asio::any_io_executor& executor) {
  auto state = std::make_shared<one_shot_detail::State<T>>(executor);
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace shell

#pragma once
// Runs one blocking call that nothing can interrupt (the system resolver's lookup) on a thread of
// its own and resumes the awaiting task with its result. Stopping the runtime abandons the call
// instead of waiting for it: the task ends unanswered, and the thread, which may go on until the
// process ends, drops the result and touches nothing of the runtime.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "shell/runtime/one_shot.h"
#include "shell/runtime/runtime.h"

namespace shell {

namespace abandonable_detail {

// Whichever comes first, the result or the abandoning, lets go of the sender; the lock keeps the
// runtime from stopping while a result is being handed over.
template <class Value>
class Handoff {
 public:
  explicit Handoff(OneShotSender<Value> sender) : sender_(std::move(sender)) {}

  void send(Value value) {
    std::lock_guard lock(mutex_);
    if (sender_)
      std::move(*sender_).send(std::move(value));
    sender_.reset();
  }

  void abandon() {
    std::lock_guard lock(mutex_);
    sender_.reset();
  }

 private:
  std::mutex mutex_;
  std::optional<OneShotSender<Value>> sender_;
};

}  // namespace abandonable_detail

// Nothing when the runtime stopped first, or when the wait was cancelled.
template <class Call>
auto run_abandonable(const Runtime& runtime, Call call)
    -> boost::asio::awaitable<std::optional<decltype(call())>> {
  using Value = decltype(call());
  auto [sender, receiver] = make_one_shot<Value>(co_await boost::asio::this_coro::executor);
  auto handoff = std::make_shared<abandonable_detail::Handoff<Value>>(std::move(sender));
  runtime.run_abandonable([handoff, call = std::move(call)]() mutable { handoff->send(call()); },
                          [handoff] { handoff->abandon(); });
  co_return co_await receiver.receive();
}

}  // namespace shell

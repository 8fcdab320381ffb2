// A call that nothing can interrupt: its result reaches the task while the runtime runs, and
// stopping the runtime neither waits for it nor lets it touch the runtime once it returns.

#include "shell/runtime/abandonable.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <optional>

namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;

// What the call returns: telling when it has been let go of.
using Result = std::shared_ptr<int>;

struct Outcome {
  std::promise<std::optional<int>> answered;  // what the task got
  std::promise<void> started;                 // the call is running
  std::promise<void> release;                 // lets the call return
  std::promise<void> dropped;                 // its result has been let go of
};

void start_call(const shell::Runtime& runtime, Outcome& outcome) {
  net::co_spawn(
      runtime.executor(),
      [&runtime, &outcome]() -> net::awaitable<void> {
        auto call = [&outcome] {
          outcome.started.set_value();
          outcome.release.get_future().wait();
          return Result(new int(7), [&outcome](int* value) {
            delete value;
            outcome.dropped.set_value();
          });
        };
        auto result = co_await shell::run_abandonable(runtime, std::move(call));
        outcome.answered.set_value(result ? std::optional<int>(**result) : std::nullopt);
      },
      net::detached);
}

TEST(Abandonable, TheResultReachesTheTask) {
  Outcome outcome;
  shell::Runtime runtime(2, 1);  // stops first: its task holds on to `outcome` until then
  start_call(runtime, outcome);
  outcome.release.set_value();
  auto answered = outcome.answered.get_future();
  ASSERT_EQ(answered.wait_for(5s), std::future_status::ready) << "the task was never answered";
  EXPECT_EQ(answered.get(), 7);
}

TEST(Abandonable, StoppingLeavesTheCallBehindAndItsLateResultTouchesNothing) {
  auto runtime = std::make_unique<shell::Runtime>(2, 1);
  Outcome outcome;
  auto answered = outcome.answered.get_future();
  start_call(*runtime, outcome);
  outcome.started.get_future().wait();

  auto stopping = std::async(std::launch::async, [&runtime] { runtime.reset(); });
  ASSERT_EQ(stopping.wait_for(5s), std::future_status::ready) << "stopping waited for the call";
  EXPECT_EQ(answered.wait_for(0s), std::future_status::timeout) << "the task ran on after stop";

  // The runtime is gone: the result must find nothing to hand over to (ASan sees any touch).
  auto dropped = outcome.dropped.get_future();
  outcome.release.set_value();
  EXPECT_EQ(dropped.wait_for(5s), std::future_status::ready) << "the late result was kept";
}

}  // namespace

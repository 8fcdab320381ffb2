#include "shell/runtime/start_task.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "shell/runtime/blocking.h"
#include "shell/runtime/no_throw.h"
#include "shell/runtime/one_shot.h"

namespace {

namespace net = boost::asio;
using Step = std::function<net::awaitable<void>(const shell::Runtime&)>;

net::awaitable<void> no_wait(const shell::Runtime&) {
  co_return;
}

struct Where {
  std::thread::id before;
  std::thread::id after;
  bool after_on_runtime = false;
};

struct StartCase {
  std::string name;
  Step step;
  bool waits;
};

void PrintTo(const StartCase& step, std::ostream* out) {
  *out << step.name;
}

class StartOnTheCallingThread : public testing::TestWithParam<StartCase> {
 protected:
  shell::Runtime runtime{2, 1};
};

TEST_P(StartOnTheCallingThread, RunsOnTheCallingThreadUntilItsFirstWaitAndOnTheRuntimeAfter) {
  std::promise<Where> finished;
  std::promise<std::exception_ptr> done;
  const auto& runtime = this->runtime;
  auto task = [&]() -> net::awaitable<void> {
    Where where{std::this_thread::get_id(), {}, false};
    co_await GetParam().step(runtime);
    where.after = std::this_thread::get_id();
    where.after_on_runtime = runtime.running_in_this_thread();
    finished.set_value(where);
  };
  auto ended = finished.get_future();
  auto reported = done.get_future();
  shell::start_task(runtime, shell::StartOn::calling_thread, task(),
                    [&](std::exception_ptr failure) { done.set_value(failure); });
  if (!GetParam().waits) {  // ended before the start returned
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  }
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto where = ended.get();
  EXPECT_EQ(where.before, std::this_thread::get_id());
  if (GetParam().waits) {
    EXPECT_NE(where.after, std::this_thread::get_id());
    EXPECT_TRUE(where.after_on_runtime);
  } else {
    EXPECT_EQ(where.after, std::this_thread::get_id());
  }
  ASSERT_EQ(reported.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(reported.get(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StartOnTheCallingThread,
    testing::Values(
        StartCase{"NoWait", no_wait, false},
        StartCase{"APost",
                  [](const shell::Runtime&) -> net::awaitable<void> {
                    co_await net::post(co_await net::this_coro::executor, net::use_awaitable);
                  },
                  true},
        StartCase{"ATimer",
                  [](const shell::Runtime&) -> net::awaitable<void> {
                    net::steady_timer timer(co_await net::this_coro::executor,
                                            std::chrono::milliseconds(1));
                    co_await timer.async_wait(shell::no_throw);
                  },
                  true},
        StartCase{"BlockingWork",
                  [](const shell::Runtime& runtime) -> net::awaitable<void> {
                    co_await shell::run_blocking(runtime, [] { return 1; });
                  },
                  true},
        StartCase{"AOneShotSentFromAnotherThread",
                  [](const shell::Runtime&) -> net::awaitable<void> {
                    auto [sender, receiver] =
                        shell::make_one_shot(co_await net::this_coro::executor);
                    std::thread([sender = std::move(sender)]() mutable {
                      std::move(sender).send();
                    }).detach();
                    co_await receiver.receive();
                  },
                  true},
        StartCase{
            "ALoopbackConnect",
            [](const shell::Runtime&) -> net::awaitable<void> {
              const auto executor = co_await net::this_coro::executor;
              net::ip::tcp::acceptor acceptor(executor, {net::ip::make_address("127.0.0.1"), 0});
              net::ip::tcp::socket socket(executor);
              auto [error] =
                  co_await socket.async_connect(acceptor.local_endpoint(), shell::no_throw);
              EXPECT_FALSE(error) << error.message();
            },
            true}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST(StartOnTheCallingThreadFailure, AnExceptionInTheFirstStepsIsReported) {
  shell::Runtime runtime(2, 1);
  std::promise<std::exception_ptr> reported;
  shell::start_task(
      runtime, shell::StartOn::calling_thread,
      []() -> net::awaitable<void> {
        throw std::runtime_error("broken");
        co_return;
      }(),
      [&](std::exception_ptr failure) { reported.set_value(failure); });
  auto failure = reported.get_future();
  ASSERT_EQ(failure.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_NE(failure.get(), nullptr);
}

TEST(StartOnTheRuntime, NoStepRunsOnTheCallingThread) {
  shell::Runtime runtime(2, 1);
  std::promise<std::thread::id> first_step;
  // Named: the task refers to its captures after this statement.
  auto task = [&]() -> net::awaitable<void> {
    first_step.set_value(std::this_thread::get_id());
    co_return;
  };
  shell::start_task(runtime, shell::StartOn::runtime, task(), [](std::exception_ptr) {});
  auto ran_on = first_step.get_future();
  ASSERT_EQ(ran_on.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_NE(ran_on.get(), std::this_thread::get_id());
}

}  // namespace

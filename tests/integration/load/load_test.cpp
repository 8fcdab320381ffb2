// Many calls and many links at once, in one application: every REST call is answered, and after
// a thousand rounds of starting, replacing and stopping stage links at most one link is open and
// the process holds no more files, threads or memory than before, within generous margins.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "loopback_peers.h"
#include "process_usage.h"
#include "shell/app/app.h"
#include "src/propresenter/stage_link.h"
#include "tests/support/headless_app.h"

namespace {

using namespace std::chrono_literals;
using load_test::process_usage;
using load_test::ProcessUsage;

// The application's own assembly on the headless backend, for the whole suite.
testing_support::HeadlessApp& shell_app() {
  static auto* app = new testing_support::HeadlessApp();
  return *app;
}

TEST(Load, ThousandConcurrentRestCallsAreAllAnswered) {
  constexpr std::size_t calls = 1000;
  // Each call holds two descriptors here, its own and the peer's.
  ASSERT_GE(load_test::raise_open_file_limit(), 2 * calls + 200);
  load_test::EchoRestPeer peer;
  const auto page = shell_app().app().configuration().base_address;

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<shell::Answer> answers(calls);
  std::size_t answered = 0;
  for (std::size_t i = 0; i < calls; ++i) {
    shell::Invocation invocation;
    invocation.caller = {"main", "main", page, shell::PageKind::remote};
    invocation.command = "propresenter_rest_get";
    invocation.body =
        nlohmann::json{{"host", peer.host()}, {"path", "v1/load/" + std::to_string(i)}}.dump();
    shell_app().backend().invoke(std::move(invocation), [&, i](shell::Answer answer) {
      std::lock_guard lock(mutex);
      answers[i] = std::move(answer);
      ++answered;
      changed.notify_all();
    });
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 120s, [&] { return answered == calls; }))
      << answered << " of " << calls << " calls answered";
  for (std::size_t i = 0; i < calls; ++i) {
    EXPECT_TRUE(answers[i].ok) << answers[i].json;
    EXPECT_EQ(answers[i].json, "\"/v1/load/" + std::to_string(i) + "\"");
  }
}

class StageRounds : public testing::Test {
 protected:
  void connect() {
    ASSERT_TRUE(propresenter::propresenter_stage_connect(shell_app().app(), state_, peer_.host(),
                                                         "secret"));
  }
  void disconnect() { propresenter::propresenter_stage_disconnect(state_); }

  // Connects and waits until the link reports that it is connected.
  void connect_and_wait() {
    const auto before = connected_count();
    connect();
    for (auto deadline = std::chrono::steady_clock::now() + 30s; connected_count() == before;) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the link never connected";
      shell_app().wait_for_events(shell_app().events().size() + 1, 1s);
    }
  }

  std::size_t connected_count() {
    std::size_t count = 0;
    for (const auto& event : shell_app().events()) {
      count += event.name == "propresenter:status" && event.payload.at("status") == "connected";
    }
    return count;
  }

  void expect_no_open_connection() {
    EXPECT_TRUE(peer_.wait_until_open_at_most(0, 30s))
        << peer_.open_connections() << " connections still open";
  }

  load_test::CountingStagePeer peer_;
  propresenter::PropresenterState state_;
};

TEST_F(StageRounds, ThousandRoundsLeaveOneLinkAtMostAndNothingBehind) {
  // Warm up, so that what the runtime creates once (the resolver's thread) is in the baseline.
  connect_and_wait();
  disconnect();
  expect_no_open_connection();
  const ProcessUsage before = process_usage();

  for (int round = 0; round < 1000; ++round) {
    if (round % 50 == 0) {
      connect_and_wait();
    } else {
      connect();
    }
    connect();  // replaces the link just started
    disconnect();
  }
  connect_and_wait();
  EXPECT_TRUE(peer_.wait_until_open_at_most(1, 30s))
      << peer_.open_connections() << " connections open with one link running";
  EXPECT_EQ(peer_.open_connections(), 1u);
  disconnect();
  expect_no_open_connection();

  // Links let go of their descriptors and threads as they end; give the last ones a moment.
  ProcessUsage after = process_usage();
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       (after.open_files > before.open_files + 10 || after.threads > before.threads + 4) &&
       std::chrono::steady_clock::now() < deadline;
       after = process_usage()) {
    std::this_thread::sleep_for(50ms);
  }
  SCOPED_TRACE("before: " + load_test::describe(before) + "; after: " + load_test::describe(after));
  EXPECT_LE(after.open_files, before.open_files + 10);
  EXPECT_LE(after.threads, before.threads + 4);
  EXPECT_LE(after.rss_kib, before.rss_kib + 64 * 1024);
}

}  // namespace

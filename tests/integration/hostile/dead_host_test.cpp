// A ProPresenter host that vanishes without a word (asleep, powered off, off the network): its
// packets are dropped in a network namespace this test makes for itself, and each link ends with
// one "error" once the system gives up on the host, with short periods given at assembly.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

#include "raw_peer.h"
#include "shell/app/app.h"
#include "src/propresenter/api_link.h"
#include "src/propresenter/stage_link.h"
#include "tests/support/headless_app.h"
#include "tests/support/stage_events.h"

namespace {

using namespace std::chrono_literals;
using hostile::RawPeer;
using testing_support::Events;
using testing_support::status_event;

constexpr const char* private_network = "VELORIANT_PRIVATE_NETWORK";

testing_support::HeadlessApp& shell_app() {
  static auto* app = new testing_support::HeadlessApp([](shell::Builder&) {});
  return *app;
}

// Runs the current test again in a network namespace of its own, with loopback up; false when
// this already is that run.
bool ran_in_private_network() {
  if (std::getenv(private_network))
    return false;
  char self[PATH_MAX] = {};
  const auto length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string command = std::string(private_network) + "=1 unshare --net " +
                              (::geteuid() == 0 ? "" : "--map-root-user ") + "-- '" +
                              std::string(self, length > 0 ? length : 0) +
                              "' --gtest_filter=" + test->test_suite_name() + "." + test->name();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return true;
}

void run(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// From now on the system drops what goes to the peer at `host` ("127.0.0.1:PORT") and, unless
// `one_way`, what comes from it.
void drop_packets(const std::string& host, bool one_way) {
  const auto port = host.substr(host.find(':') + 1);
  run("nft add table inet veloriant_test");
  run("nft add chain inet veloriant_test out '{ type filter hook output priority 0; }'");
  run("nft add rule inet veloriant_test out tcp dport " + port + " drop");
  if (!one_way)
    run("nft add rule inet veloriant_test out tcp sport " + port + " drop");
}

class DeadHost : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv(private_network))
      run("ip link set lo up");
  }

  // Probes a second apart after a second of quiet, and three seconds for any of them, or any data
  // sent, to be acknowledged.
  static propresenter::LinkSettings quick(std::chrono::seconds probe_idle) {
    propresenter::LinkSettings settings;
    settings.probe_idle = probe_idle;
    settings.probe_interval = 1s;
    settings.unacknowledged_limit = 3s;
    settings.ping_after = 1h;
    return settings;
  }

  testing_support::TestEvents recorded_{shell_app()};
};

TEST_F(DeadHost, StageLinkEndsOnceEitherTheProbesOrItsDataGoUnanswered) {
  if (ran_in_private_network())
    return;
  const struct {
    std::string name;
    std::chrono::seconds probe_idle;
    bool peer_sends_ping;  // the link's pong then waits for an acknowledgement: no probe is sent
  } cases[] = {{"a quiet link", 1s, false}, {"a pong never acknowledged", 1h, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorded_.restart();
    propresenter::PropresenterState state(quick(c.probe_idle));
    RawPeer peer;
    ASSERT_TRUE(
        propresenter::propresenter_stage_connect(shell_app().app(), state, peer.host(), "pw"));
    peer.accept_request();
    peer.complete_websocket_handshake();
    ASSERT_EQ(recorded_.at_least(1), Events{status_event("connected")});
    drop_packets(peer.host(), c.peer_sends_ping);
    if (c.peer_sends_ping)
      peer.send(hostile::ping_frame());
    const Events expected{status_event("connected"),
                          status_event("error", "ws error: ProPresenter stopped answering")};
    EXPECT_EQ(recorded_.at_least(2), expected);
    EXPECT_EQ(recorded_.settled(), expected);
    run("nft delete table inet veloriant_test");
  }
}

TEST_F(DeadHost, ApiLinkEndsOnceTheProbesGoUnanswered) {
  if (ran_in_private_network())
    return;
  propresenter::PropresenterState state(quick(1s));
  RawPeer peer;
  ASSERT_TRUE(propresenter::propresenter_api_connect(shell_app().app(), state, peer.host()));
  peer.accept_request();
  peer.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
  ASSERT_EQ(recorded_.at_least(1), Events{status_event("connected")});
  drop_packets(peer.host(), false);
  const Events expected{status_event("connected"),
                        status_event("error", "api error: ProPresenter stopped answering")};
  EXPECT_EQ(recorded_.at_least(2), expected);
  EXPECT_EQ(recorded_.settled(), expected);
}

}  // namespace

// A whole stage-display session as the page sees it: commands through the
// bridge harness, the simulator as the stage display.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "simulator_process.h"
#include "tests/support/bridge_process.h"

namespace {

using nlohmann::json;

// Drives one stage-display session from end to end: JSON command lines go to the bridge process,
// which prints answers and events, while a simulator process plays the display with a two-slide
// deck. The commands are sent without reading their answers, so the await line is what keeps the
// disconnect from overtaking the slide event. All lines before answer 3 are then split into
// answers and events and compared whole.
json call(int id, const std::string& command, const json& args) {
  return {{"id", id}, {"url", "http://localhost:3000/"}, {"cmd", command}, {"args", args}};
}

TEST(StageLinkThroughTheBridge, ConnectsAuthenticatesShowsTheSlideAndDisconnects) {
  std::string slides = ::testing::TempDir() + "bridge_session_slides.txt";
  // The blank line separates the slides, so the deck holds two and the one expected slide event
  // has "Opening" as current and "Closing" as next.
  std::ofstream(slides) << "Opening\n\nClosing\n";
  stage_test::SimulatorProcess simulator(
      {"--password", "pw", "--interval-ms", "0", "--slides", slides});
  testing_support::BridgeProcess bridge;

  // A public address is refused in the answer to id 1. It must leave no event behind, since the
  // event list below is compared whole.
  bridge.send(call(1, "propresenter_stage_connect", {{"host", "8.8.8.8:1"}, {"password", "pw"}}));
  bridge.send(
      call(2, "propresenter_stage_connect", {{"host", simulator.host()}, {"password", "pw"}}));
  bridge.send({{"await", "propresenter:slide"}, {"count", 1}, {"timeout_ms", 10000}});
  bridge.send(call(3, "propresenter_stage_disconnect", json::object()));

  std::vector<json> before;
  auto disconnected = bridge.answer(3, std::chrono::seconds(10), &before);
  ASSERT_TRUE(disconnected) << "no answer to the disconnect";
  EXPECT_EQ(*disconnected, (json{{"id", 3}, {"ok", nullptr}}));

  std::vector<json> answers;
  std::vector<json> events;
  // Events keep their order of arrival here, because the comparison below checks that connected,
  // authed and slide follow in that order.
  for (const auto& line : before)
    (line.contains("event") ? events : answers).push_back(line);
  // The two connects run at once, so either may be answered first.
  std::sort(answers.begin(), answers.end(),
            [](const json& a, const json& b) { return a["id"] < b["id"]; });
  EXPECT_EQ(answers,
            (std::vector<json>{{{"id", 1},
                                {"err",
                                 "host 8.8.8.8 is not on the local network — ProPresenter is only "
                                 "reachable on loopback or LAN addresses"}},
                               {{"id", 2}, {"ok", nullptr}}}));
  auto status = [](const char* value) {
    return json{{"event", "propresenter:status"},
                {"payload", {{"status", value}, {"message", nullptr}}}};
  };
  EXPECT_EQ(events,
            (std::vector<json>{status("connected"),
                               status("authed"),
                               {{"event", "propresenter:slide"},
                                {"payload", {{"current", "Opening"}, {"next", "Closing"}}}}}));
  EXPECT_EQ(bridge.finish(), 0);
  std::remove(slides.c_str());
}

}  // namespace

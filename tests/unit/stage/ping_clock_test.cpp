#include "src/propresenter/ping_clock.h"

#include <gtest/gtest.h>

namespace propresenter {
namespace {

using namespace std::chrono_literals;
using Step = PingClock::Step;

const PingClock::Clock::time_point start{};

// A quiet link is pinged once per quiet spell. Silence after that ends the link only when the peer
// has answered a ping on it before.
TEST(PingClock, SilenceCountsOnlyAgainstAPeerThatAnswersPings) {
  for (bool answers : {false, true}) {
    SCOPED_TRACE(answers ? "answers pings" : "never answers pings");
    PingClock clock(15s, 30s, start);
    EXPECT_EQ(clock.step(start + 14s), Step::wait);
    EXPECT_EQ(clock.step(start + 15s), Step::ping);
    if (answers)
      clock.answered(start + 16s);
    EXPECT_EQ(clock.step(start + 16s), Step::wait);
    // The next quiet spell: a ping again, then nothing more is heard.
    EXPECT_EQ(clock.step(start + 31s), answers ? Step::ping : Step::wait);
    const auto long_after = start + 1000s;
    EXPECT_EQ(clock.step(long_after), answers ? Step::give_up : Step::wait);
    EXPECT_EQ(clock.next() == PingClock::Clock::time_point::max(), !answers);
  }
}

TEST(PingClock, AnythingHeardStartsTheQuietSpellAgain) {
  PingClock clock(15s, 30s, start);
  clock.answered(start + 1s);
  EXPECT_EQ(clock.step(start + 16s), Step::ping);
  clock.heard(start + 40s);
  EXPECT_EQ(clock.next(), start + 55s);
  EXPECT_EQ(clock.step(start + 50s), Step::wait);
}

}  // namespace
}  // namespace propresenter

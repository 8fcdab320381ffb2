/*
 * Measures one quiet spell from the last arrival: step() acts once next() is reached, and heard()
 * starts a new spell.
 */
#include "src/propresenter/ping_clock.h"

namespace propresenter {

PingClock::PingClock(std::chrono::milliseconds ping_after, std::chrono::milliseconds give_up_after,
                     Clock::time_point now)
    : ping_after_(ping_after), give_up_after_(give_up_after), quiet_since_(now) {}

void PingClock::heard(Clock::time_point now) {
  quiet_since_ = now;
  pinged_ = false;
}

void PingClock::answered(Clock::time_point now) {
  answers_pings_ = true;
  heard(now);
}

PingClock::Step PingClock::step(Clock::time_point now) {
  if (now < next())
    return Step::wait;
  if (pinged_)
    return Step::give_up;
  pinged_ = true;
  return Step::ping;
}

PingClock::Clock::time_point PingClock::next() const {
  if (!pinged_)
    return quiet_since_ + ping_after_;
  // Counted from the last arrival, not from the ping: with 15 s and 30 s, giving up comes 15 s
  // after an on-time ping.
  return answers_pings_ ? quiet_since_ + give_up_after_ : Clock::time_point::max();
}

}  // namespace propresenter

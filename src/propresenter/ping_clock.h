#pragma once
// When a quiet stage link pings its peer and when it gives up on it. ProPresenter's stage display
// may never answer a ping, so silence counts against a peer only once it has answered one on this
// link; until then a quiet link is a healthy one, and only the TCP keep-alive judges the host.

#include <chrono>

namespace propresenter {

class PingClock {
 public:
  using Clock = std::chrono::steady_clock;

  PingClock(std::chrono::milliseconds ping_after, std::chrono::milliseconds give_up_after,
            Clock::time_point now);

  // Anything arrived from the peer: a message, a frame of one, a control frame.
  void heard(Clock::time_point now);
  // A pong arrived: the peer answers pings, so its silence from now on means it is gone.
  void answered(Clock::time_point now);

  enum class Step { wait, ping, give_up };
  // What is due at `now`. A ping is due once per quiet spell; asking for it counts as sending it.
  Step step(Clock::time_point now);
  // When the next step falls due; time_point::max() when nothing will without news from the peer.
  Clock::time_point next() const;

 private:
  std::chrono::milliseconds ping_after_;
  std::chrono::milliseconds give_up_after_;
  Clock::time_point quiet_since_;
  bool pinged_ = false;         // in this quiet spell
  bool answers_pings_ = false;  // ever, on this link
};

}  // namespace propresenter

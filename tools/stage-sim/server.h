#pragma once
// The simulator's network side: one listener on 127.0.0.1 serving the
// stage-display WebSocket, the REST slide status and the official API's
// slide status stream.

#include <chrono>
#include <string>
#include <vector>

namespace stage_sim {

struct Options {
  unsigned short port = 49186;
  std::string password = "propresenter";
  std::vector<std::string> slides;
  std::chrono::milliseconds interval{3000};  // zero: the slide never advances
  unsigned rate = 0;                         // extra slide messages per second
  // The extra messages carry "<number> <send time in microseconds since the
  // epoch>" as the next slide's text, for measuring delay, loss and order.
  bool stamp = false;
  // Faults on cue: commands read line by line on standard input, each
  // confirmed with "done <command>"; clients that authenticate or leave are
  // reported with the number of the last stamped message sent.
  bool commands = false;
  // As ProPresenter before 7.9, or with its network API off: every /v1/ path
  // answers 404.
  bool no_api = false;
};

// Serves until SIGINT or SIGTERM. Prints "listening 127.0.0.1:PORT" as the
// first line of standard output once the port is bound. Returns the exit status.
int serve(const Options& options);

}  // namespace stage_sim

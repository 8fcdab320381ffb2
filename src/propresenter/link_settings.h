#pragma once
// How the two ProPresenter links tell a dead host from a quiet one. Given once, at assembly; a run
// that must find a dead host sooner passes shorter periods.

#include <chrono>

namespace propresenter {

struct LinkSettings {
  // TCP keep-alive on the link's socket: the first probe after `probe_idle` without any data from
  // the peer, then one every `probe_interval`. A host that sleeps, loses power or leaves the
  // network stops answering them.
  std::chrono::seconds probe_idle{15};
  std::chrono::seconds probe_interval{5};
  // How long the system keeps a connection whose peer acknowledges nothing: neither the probes
  // nor data sent to it (the kernel sends no probe while data waits for an acknowledgement).
  std::chrono::milliseconds unacknowledged_limit{45000};
  // The stage display's WebSocket: after `ping_after` of quiet the link pings, and a peer that has
  // answered a ping on this link and then stays silent for `give_up_after` is given up. A peer
  // that never answers pings is left to the TCP keep-alive.
  std::chrono::milliseconds ping_after{15000};
  std::chrono::milliseconds give_up_after{30000};
};

}  // namespace propresenter

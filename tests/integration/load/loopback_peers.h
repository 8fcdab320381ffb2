#pragma once
// Well-behaved peers on 127.0.0.1 that take any number of connections at once, each on a thread
// of its own.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace load_test {

// A REST peer: answers every request with its target as a JSON string, then closes.
class EchoRestPeer {
 public:
  EchoRestPeer();
  ~EchoRestPeer();
  std::string host() const;  // "127.0.0.1:PORT"

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A stage-display peer: completes every WebSocket handshake, reads until the link closes, and
// counts the connections that are open.
class CountingStagePeer {
 public:
  CountingStagePeer();
  ~CountingStagePeer();
  std::string host() const;  // "127.0.0.1:PORT"
  std::size_t open_connections() const;
  // Waits until at most `count` connections are open; false when that did not happen in time.
  bool wait_until_open_at_most(std::size_t count, std::chrono::seconds bound) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace load_test

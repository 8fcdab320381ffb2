#pragma once
// A stage-display peer on 127.0.0.1 that a test drives one step at a time,
// including steps a well-behaved peer would never take. Every step waits at
// most a few seconds and throws with a clear message when it cannot finish.

#include <map>
#include <memory>
#include <string>

namespace stage_test {

class StagePeer {
 public:
  StagePeer();
  ~StagePeer();
  StagePeer(const StagePeer&) = delete;
  StagePeer& operator=(const StagePeer&) = delete;

  // "127.0.0.1:PORT"
  std::string host() const;

  struct Request {
    std::string line;                           // "GET /stagedisplay HTTP/1.1"
    std::map<std::string, std::string> fields;  // lower-case name → value
  };
  // Accepts the next connection and reads its opening handshake request.
  Request accept_connection();
  void complete_handshake();
  // Answers the handshake with plain HTTP instead of switching protocols.
  void refuse_handshake(int status);

  // The next data message, which must be text.
  std::string read_text();
  void send_text(const std::string& text);
  void send_binary(const std::string& data);
  void ping();
  // Sends a Close and waits for the link's answering Close.
  void close();
  // Drops the connection without a Close.
  void vanish();

  // Reads raw bytes, bypassing the WebSocket layer, until the link closes
  // the connection; returns them.
  std::string read_until_closed();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A port on 127.0.0.1 where nothing listens.
unsigned short closed_port();

}  // namespace stage_test

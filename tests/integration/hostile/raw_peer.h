#pragma once
// A TCP peer on 127.0.0.1 that a test drives byte by byte, to play the part of a hostile
// ProPresenter: it can answer with anything, trickle, flood, reset or vanish. Each step runs on
// the peer's own thread and waits a bounded time; a step that cannot finish throws with a clear
// message.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace hostile {

class RawPeer {
 public:
  RawPeer();
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  // "127.0.0.1:PORT"
  std::string host() const;
  // The port of the connection's other end.
  unsigned short client_port() const;

  // Accepts the next connection and reads its request up to the empty line.
  std::string accept_request();
  // Answers the WebSocket opening handshake read by accept_request.
  void complete_websocket_handshake();

  void send(const std::string& bytes);
  // Sends one byte, then waits `gap`, and so on.
  void send_slowly(const std::string& bytes, std::chrono::milliseconds gap);
  // Starts sending `unit` over and over in the background, until the connection fails.
  void start_flood(std::string unit);
  // Waits until the flood has ended because the connection failed; returns the bytes it sent.
  std::size_t await_flood_end();
  // Starts reading and dropping whatever the other side sends, in the background.
  void start_draining();
  // Waits until the draining has ended because the other side closed the connection.
  void await_drain_end();

  // Reads until `bytes` have come.
  void await_bytes(const std::string& bytes);
  // Reads the other side's frames and answers each ping with a pong, until it has answered
  // `count` of them.
  void answer_pings(int count);
  // Reads until the other side closes the connection; returns what came.
  std::string read_until_closed();
  // Ends the connection with a TCP reset.
  void reset();
  // Closes the connection without a word.
  void close();
  // Ends its sending direction (a FIN) and goes on reading.
  void end_sending();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// WebSocket frames as a server sends them (unmasked, final).
std::string text_frame(const std::string& payload);
std::string ping_frame();
std::string pong_frame();
std::string close_frame();
// The header of a text frame that announces `length` payload bytes.
std::string text_frame_header(std::uint64_t length);

}  // namespace hostile

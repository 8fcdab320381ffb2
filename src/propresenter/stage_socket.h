#pragma once
// The stage display's WebSocket as the stage link uses it: the opening handshake, one read kept
// pending with its result waiting until the link takes it, the keep-alive pings, and the Close in
// either direction.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/propresenter/host_address.h"
#include "src/propresenter/link_settings.h"
#include "src/propresenter/status.h"

namespace shell {
class Runtime;
}

namespace propresenter {

// A whole data message; its text stays valid until the next read.
struct StageMessage {
  std::string_view text;
  bool is_text;
};

// How the connection ended.
struct StageEnd {
  enum class How {
    peer_closed,        // the peer's Close arrived
    end_of_stream,      // the peer ended the connection without a Close
    stopped_answering,  // the peer went silent, or the system gave up on its host
    failed,             // a read failed: `error` says why
  };
  How how;
  boost::system::error_code error{};
};

using StageIncoming = std::variant<StageMessage, StageEnd>;

class StageSocket {
 public:
  StageSocket(const boost::asio::any_io_executor& executor, const LinkSettings& settings);
  ~StageSocket();
  StageSocket(const StageSocket&) = delete;
  StageSocket& operator=(const StageSocket&) = delete;

  // Connects and performs the opening handshake for "/stagedisplay", the Host header being the
  // host address as passed. Nothing means open.
  boost::asio::awaitable<std::optional<ConnectFailure>> open(const shell::Runtime& runtime,
                                                             const HostAddress& address);

  // Sends one text message and waits until it is written.
  boost::asio::awaitable<boost::system::error_code> send_text(std::string text);

  // Starts reading the next message. From the first read on, a quiet peer is pinged, and given up
  // when it answered pings before and stays silent.
  void read_next();
  // Something waits for the link: a message or the end.
  bool ready() const;
  // Returns after something has happened: the link looks at what.
  boost::asio::awaitable<void> wait();
  // What is ready.
  StageIncoming take() const;

  // Sends a Close with no code and no reason and waits only until its frame is written or has
  // failed; after the peer's own Close there is nothing to send.
  boost::asio::awaitable<void> close();
  // After the peer's Close: lets the peer end the connection, for a second at most.
  boost::asio::awaitable<void> finish_closing();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace propresenter

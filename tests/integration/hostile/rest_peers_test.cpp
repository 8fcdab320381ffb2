// The REST relay against peers that misbehave in ways a scripted answer cannot show: noise
// instead of HTTP, resets, half answers, a trickle, an endless stream. Each call ends with its one
// error text, in bounded time, and leaves no connection open.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "raw_peer.h"
#include "src/propresenter/rest_relay.h"

namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;
using namespace std::string_literals;
using hostile::RawPeer;

constexpr auto hang_bound = 60s;  // far beyond any expected run; only a broken relay reaches it

class HostileRestPeer : public testing::Test {
 protected:
  // Starts a call to `peer`; the peer then plays its part and the test takes the outcome.
  void start(const RawPeer& peer, propresenter::RestLimits limits = {}) {
    call_ = net::co_spawn(
        runtime_.executor(),
        propresenter::propresenter_rest_get(runtime_, peer.host(), "v1/status/slide", limits),
        net::use_future);
  }

  // The value written back as JSON, or the error text.
  std::string outcome() {
    if (call_.wait_for(hang_bound) != std::future_status::ready)
      return "the relay did not finish";
    auto result = call_.get();
    return result ? result->dump() : "error: " + result.error();
  }

  shell::Runtime runtime_;
  std::future<shell::Result<nlohmann::json>> call_;
};

TEST_F(HostileRestPeer, AnswersThatAreNotHttpOrNotJson) {
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  const struct {
    std::string name;
    std::string answer;
    std::string expected;
  } cases[] = {
      {"another protocol's greeting", "SSH-2.0-OpenSSH_9.2\r\n", "error: malformed HTTP response"},
      {"binary noise", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\x00\r"s,
       "error: malformed HTTP response"},
      {"an HTML error page", "HTTP/1.1 403 Forbidden\r\n\r\n<html>Forbidden</html>",
       "error: parse JSON: syntax error while parsing value - invalid literal at line 1 column 1"},
      {"a value cut off by the peer closing", head + R"({"slide":{"text":"Amaz)",
       "error: parse JSON: syntax error while parsing value - invalid string: missing closing "
       "quote at line 1 column 23"},
      // The JSON reader takes a NUL byte for the end of its input.
      {"a value followed by a NUL byte and more", head + "{}\0{\"more\":1}"s,
       "error: parse JSON: syntax error while parsing value - invalid literal; expected end of "
       "input at line 1 column 3"},
      {"a NUL byte inside a string", head + "[\"a\0b\"]"s,
       "error: parse JSON: syntax error while parsing value - invalid string: control character "
       "U+0000 (NUL) must be escaped to \\u0000 at line 1 column 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawPeer peer;
    start(peer);
    peer.accept_request();
    peer.send(c.answer);
    peer.close();
    EXPECT_EQ(outcome(), c.expected);
  }
}

TEST_F(HostileRestPeer, ResetWithOrWithoutPartOfAnAnswerIsAReadError) {
  for (const std::string& part : {std::string(), std::string("HTTP/1.1 200 OK\r\n\r\n[1,2,")}) {
    SCOPED_TRACE(part);
    RawPeer peer;
    start(peer);
    peer.accept_request();
    if (!part.empty())
      peer.send(part);
    peer.reset();
    EXPECT_EQ(outcome(), "error: read: Connection reset by peer (os error 104)");
  }
}

TEST_F(HostileRestPeer, TrickleIsCutOffByTheTimeLimitAndTheConnectionClosed) {
  RawPeer peer;
  start(peer, {.timeout = 2s});
  peer.accept_request();
  // Far more than the time limit allows at one byte a second; the relay stops reading it.
  std::thread trickle([&peer] {
    try {
      peer.send_slowly("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{}", 1s);
    } catch (const std::exception&) {
      // Expected: the relay closes the connection while the peer is still trickling.
    }
  });
  EXPECT_EQ(outcome(), "error: read: timed out");
  trickle.join();
}

TEST_F(HostileRestPeer, EndlessAnswerStopsAtTheCapAndTheConnectionIsClosed) {
  RawPeer peer;
  start(peer);
  peer.accept_request();
  peer.start_flood("HTTP/1.1 200 OK\r\n" + std::string(64 * 1024 - 17, 'x'));
  EXPECT_EQ(outcome(), "error: response from " + peer.host() + " exceeded 1048576 bytes");
  // The peer's writes fail once the relay has closed the connection.
  EXPECT_GT(peer.await_flood_end(), 1048576u);
}

}  // namespace

// The stage-display link against peers that break the protocol, trickle, flood or send more than
// any slide needs. Each case ends in the one outcome a user can act on, or goes on working, and
// never hangs or brings the application down.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "held_sockets.h"
#include "raw_peer.h"
#include "shell/app/app.h"
#include "src/propresenter/propresenter_state.h"
#include "src/propresenter/stage_link.h"
#include "tests/support/headless_app.h"
#include "tests/support/stage_events.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using hostile::RawPeer;
using nlohmann::json;
using nlohmann::ordered_json;
using testing_support::Event;
using testing_support::Events;
using testing_support::slide_event;
using testing_support::slide_message;
using testing_support::status_event;

// One application for the whole suite; it outlives every link.
testing_support::HeadlessApp& shell_app() {
  static auto* app = new testing_support::HeadlessApp([](shell::Builder&) {});
  return *app;
}

const Event connected = status_event("connected");

// The start of the link's Close frame: final, Close; masked, a two-byte status code.
const std::string close_answer = "\x88\x82";
// The link's ping: final, Ping; masked, no payload.
const std::string link_ping = "\x89\x80";

// Whether what the peer received ends with the link's answering Close (its start, the masking
// key, the code).
bool ends_with_close_answer(const std::string& received) {
  const std::size_t size = close_answer.size() + 4 + 2;
  return received.size() >= size && received.compare(received.size() - size, 2, close_answer) == 0;
}

// The message of an "error" status event, or nothing for any other event.
std::optional<std::string> error_message(const Event& event) {
  if (event.first != "propresenter:status" || event.second.at("status") != "error")
    return std::nullopt;
  return event.second.at("message").get<std::string>();
}

class HostileStagePeer : public testing::Test {
 protected:
  explicit HostileStagePeer(propresenter::LinkSettings settings = {}) : state_(settings) {}

  void TearDown() override { propresenter::propresenter_stage_disconnect(state_); }

  void connect(const RawPeer& peer) {
    ASSERT_TRUE(
        propresenter::propresenter_stage_connect(shell_app().app(), state_, peer.host(), "secret"));
  }
  void disconnect() { propresenter::propresenter_stage_disconnect(state_); }
  // Stops the link and waits until its task has ended, so that every event it emits is in.
  void stop_and_await_its_end() { propresenter::stop_link_and_wait(state_, 30s); }

  // Stops the link and waits until it has let go of the connection, so that nothing the peer
  // does later reaches the next test.
  void stop_link(RawPeer& peer) {
    disconnect();
    peer.read_until_closed();
  }

  // Connects to `peer` and opens the WebSocket; the link then reports "connected".
  void open_link(RawPeer& peer) {
    connect(peer);
    peer.accept_request();
    peer.complete_websocket_handshake();
    ASSERT_EQ(recorded_.at_least(1), Events{connected});
  }

  testing_support::TestEvents recorded_{shell_app()};

 private:
  propresenter::PropresenterState state_;
};

TEST_F(HostileStagePeer, ResetDuringTheHandshakeIsOneNetworkError) {
  RawPeer peer;
  connect(peer);
  peer.accept_request();
  peer.reset();
  const Events expected{status_event(
      "error", "Network error connecting to " + peer.host() + ": Connection reset by peer")};
  EXPECT_EQ(recorded_.at_least(1), expected);
  EXPECT_EQ(recorded_.settled(), expected);
}

TEST_F(HostileStagePeer, AnswersToTheHandshakeThatAreNotAnUpgradeAreOneError) {
  const struct {
    std::string name;
    std::string answer;
  } cases[] = {
      {"another protocol's greeting", "SSH-2.0-OpenSSH_9.2\r\n\r\n"},
      {"binary noise", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n"s},
      {"an upgrade with the wrong key",
       "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Accept: d3Jvbmcga2V5IGZvciB0aGlzIQ==\r\n\r\n"},
      {"an answer cut off", "HTTP/1.1 101 Switching Pro"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorded_.restart();
    RawPeer peer;
    connect(peer);
    peer.accept_request();
    peer.send(c.answer);
    peer.close();
    const auto seen = recorded_.at_least(1);
    ASSERT_EQ(seen.size(), 1u);
    const auto message = error_message(seen[0]);
    ASSERT_TRUE(message) << seen[0].second.dump();
    const std::string lead = "Couldn't connect to " + peer.host() + ": ";
    EXPECT_TRUE(message->starts_with(lead) && message->size() > lead.size()) << *message;
    EXPECT_EQ(recorded_.settled(), seen);
  }
}

// A refusal whose body comes in chunks is still a refusal, and one that never ends is cut off
// by the client's own limits.
TEST_F(HostileStagePeer, RefusalsWithChunkedOrEndlessAnswers) {
  const std::string head =
      "HTTP/1.1 403 Forbidden\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain\r\n\r\n";
  {
    RawPeer peer;
    connect(peer);
    peer.accept_request();
    peer.send(head + "14\r\nstage display is off\r\n0\r\n\r\n");
    peer.close();
    const Events expected{status_event(
        "error", "ProPresenter at " + peer.host() +
                     " rejected the connection (HTTP 403 Forbidden). The Stage App endpoint may be "
                     "disabled — toggle Settings → Network → Stage App off and on again.")};
    EXPECT_EQ(recorded_.at_least(1), expected);
  }
  for (const std::string& endless : {std::string("HTTP/1.1 403 Forbidden\r\n"), head}) {
    SCOPED_TRACE(endless);
    recorded_.restart();
    RawPeer peer;
    connect(peer);
    peer.accept_request();
    peer.send(endless);
    // Endless header lines, or an endless chunked body.
    peer.start_flood(endless == head ? "1000\r\n" + std::string(4096, 'x') + "\r\n"
                                     : "X-Padding: " + std::string(1000, 'x') + "\r\n");
    const auto seen = recorded_.at_least(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(error_message(seen[0])) << seen[0].second.dump();
    peer.await_flood_end();
    EXPECT_EQ(recorded_.settled(), seen);
  }
}

TEST_F(HostileStagePeer, ProtocolViolationsOnTheOpenLinkEndItWithOneReadError) {
  const struct {
    std::string name;
    std::string frame;
  } cases[] = {
      {"a masked frame from the server", "\x81\x82\x01\x02\x03\x04zz"s},
      {"a reserved opcode", "\x83\x00"s},
      {"a reserved bit", "\xC1\x01x"s},
      {"a close frame with a one-byte payload", "\x88\x01x"s},
      {"a fragmented ping", "\x09\x00"s},
      {"text that is not UTF-8", "\x81\x02\xC3\x28"s},
      {"a message longer than the client allows", hostile::text_frame_header(16 * 1024 * 1024 + 1)},
      {"a frame that claims 2^63 bytes", hostile::text_frame_header(0x7FFFFFFFFFFFFFFFull)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorded_.restart();
    RawPeer peer;
    open_link(peer);
    peer.send(c.frame);
    // The link answers with a Close and waits for the peer to end the connection.
    peer.await_bytes(close_answer);
    peer.close();
    const auto seen = recorded_.at_least(2);
    ASSERT_EQ(seen.size(), 2u);
    const auto message = error_message(seen[1]);
    ASSERT_TRUE(message) << seen[1].second.dump();
    EXPECT_TRUE(message->starts_with("ws error: ")) << *message;
    EXPECT_EQ(recorded_.settled(), seen);
  }
}

// After a frame that breaks the protocol the link waits for the peer to end the connection (after
// a Close, a second at most). A peer that floods it instead holds it until a stop, which ends it.
TEST_F(HostileStagePeer, StopEndsALinkWhosePeerNeverEndsTheConnection) {
  for (const auto& frame : {hostile::close_frame(), "\x83\x00"s}) {
    recorded_.restart();
    RawPeer peer;
    open_link(peer);
    peer.send(frame);
    peer.await_bytes(close_answer);
    peer.start_flood(std::string(4096, 'x'));
    // The link may still report the Close it read, or the broken frame, after the stop has let
    // go of the connection: it has said all it will once its task has ended.
    stop_and_await_its_end();
    peer.await_flood_end();
    const auto seen = recorded_.settled();
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(seen[0], connected);
  }
}

// A Close from the peer ends the link at once with one "disconnected", whatever the peer does
// next. The link answers it and lets go of the connection, by itself when the peer holds it open;
// a stop after that adds nothing.
TEST_F(HostileStagePeer, CloseFromThePeerIsOneDisconnectAndTheConnectionIsLetGo) {
  const struct {
    std::string name;
    void (*then)(RawPeer&);
  } cases[] = {
      {"the peer holds the connection open",
       [](RawPeer& peer) { EXPECT_TRUE(ends_with_close_answer(peer.read_until_closed())); }},
      {"the peer ends the connection",
       [](RawPeer& peer) {
         peer.end_sending();
         EXPECT_TRUE(ends_with_close_answer(peer.read_until_closed()));
       }},
      {"the peer resets the connection", [](RawPeer& peer) { peer.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorded_.restart();
    RawPeer peer;
    open_link(peer);
    const auto socket = hostile::loopback_socket(peer.client_port());
    ASSERT_TRUE(socket);
    peer.send(hostile::close_frame());
    c.then(peer);
    const Events expected{connected, status_event("disconnected")};
    EXPECT_EQ(recorded_.at_least(2), expected);
    EXPECT_TRUE(hostile::released(*socket, 5s)) << "the link still holds its connection";
    disconnect();
    EXPECT_EQ(recorded_.settled(), expected);
  }
}

TEST_F(HostileStagePeer, PeerThatVanishesInsideAFrameEndsTheLinkOnce) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "closed");
    recorded_.restart();
    RawPeer peer;
    open_link(peer);
    peer.send(hostile::text_frame_header(100) + "0123456789");
    reset ? peer.reset() : peer.close();
    const auto seen = recorded_.at_least(2);
    ASSERT_EQ(seen.size(), 2u);
    const auto message = error_message(seen[1]);
    const bool disconnected = seen[1] == status_event("disconnected");
    EXPECT_TRUE(disconnected || (message && message->starts_with("ws error: ")))
        << seen[1].second.dump();
    EXPECT_EQ(recorded_.settled(), seen);
  }
}

TEST_F(HostileStagePeer, TrickledMessageIsReadAndATrickleCutShortByAStopEndsSilently) {
  RawPeer peer;
  open_link(peer);
  const auto frame = hostile::text_frame(slide_message("slow", "and steady"));
  peer.send_slowly(frame.substr(0, 3), 1s);
  peer.send(frame.substr(3));
  EXPECT_EQ(recorded_.at_least(2), (Events{connected, slide_event("slow", "and steady")}));

  peer.send_slowly(frame.substr(0, 2), 1s);
  stop_link(peer);
  EXPECT_EQ(recorded_.settled(), (Events{connected, slide_event("slow", "and steady")}));
}

TEST_F(HostileStagePeer, TrickledHandshakeAnswerIsAbandonedSilentlyOnAStop) {
  RawPeer peer;
  connect(peer);
  peer.accept_request();
  peer.send_slowly("HTTP", 1s);
  stop_link(peer);
  EXPECT_EQ(recorded_.settled(), Events{});
}

TEST_F(HostileStagePeer, MessageOfSixteenMebibytesIsHandled) {
  RawPeer peer;
  open_link(peer);
  const std::string text(16 * 1024 * 1024 - slide_message("", "").size(), 'a');
  const auto message = slide_message(text, "");
  ASSERT_EQ(message.size(), 16u * 1024 * 1024);
  peer.send(hostile::text_frame(message));
  peer.send(hostile::text_frame(slide_message("after", "it")));
  // Sixteen mebibytes take their time under a sanitizer.
  const auto seen = recorded_.at_least(3, 120s);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], slide_event(text, ""));
  EXPECT_EQ(seen[2], slide_event("after", "it"));
  stop_link(peer);
}

TEST_F(HostileStagePeer, DeeplyNestedMessageIsIgnoredAndTheLinkGoesOn) {
  RawPeer peer;
  open_link(peer);
  peer.send(hostile::text_frame(std::string(1024 * 1024, '[')));
  peer.send(hostile::text_frame(R"({"acn":"fv","ary":)" + std::string(100000, '[') +
                                std::string(100000, ']') + "}"));
  peer.send(hostile::text_frame(slide_message("still", "here")));
  // The second is a slide message whose one item is no object: a slide with no text. Reading
  // a mebibyte of nesting takes its time under a sanitizer.
  EXPECT_EQ(recorded_.at_least(3, 120s),
            (Events{connected, slide_event("", ""), slide_event("still", "here")}));
  stop_link(peer);
}

TEST_F(HostileStagePeer, FloodOfPingsLeavesTheLinkWorking) {
  RawPeer peer;
  open_link(peer);
  peer.start_draining();
  std::string flood;
  Events expected{connected};
  for (int i = 0; i < 50000; ++i) {
    flood += hostile::ping_frame();
    if (i % 5000 == 0) {
      flood += hostile::text_frame(slide_message(std::to_string(i), ""));
      expected.push_back(slide_event(std::to_string(i), ""));
    }
  }
  peer.send(flood);
  peer.send(hostile::text_frame(slide_message("after", "the flood")));
  expected.push_back(slide_event("after", "the flood"));
  EXPECT_EQ(recorded_.at_least(expected.size()), expected);
  EXPECT_EQ(recorded_.settled(), expected);
  disconnect();
  peer.await_drain_end();
}

// The peer never reads the link's answers to its pings, so the link's writes back up; a stop
// must still end the link, without an event.
TEST_F(HostileStagePeer, StopEndsALinkFloodedByAPeerThatNeverReads) {
  RawPeer peer;
  open_link(peer);
  std::string pings;
  for (int i = 0; i < 1000; ++i)
    pings += hostile::ping_frame();
  peer.start_flood(pings);
  // Time for the answers to fill the buffers; nothing to await, and nothing depends on it.
  std::this_thread::sleep_for(1s);
  disconnect();
  peer.await_flood_end();
  EXPECT_EQ(recorded_.settled(), Events{connected});
}

// ProPresenter's stage display may never answer a ping. With the shipped settings, a peer that
// keeps its connection but ignores pings and says nothing for 100 s (past every period the link
// has) still has its link when it speaks again.
TEST_F(HostileStagePeer, PeerThatIgnoresPingsKeepsItsLinkThroughALongSilence) {
  RawPeer peer;
  open_link(peer);
  std::this_thread::sleep_for(100s);
  peer.send(hostile::text_frame(slide_message("after", "the silence")));
  const Events expected{connected, slide_event("after", "the silence")};
  EXPECT_EQ(recorded_.at_least(2), expected);
  peer.await_bytes(link_ping);  // pinged, and never answered
  stop_link(peer);
  EXPECT_EQ(recorded_.settled(), expected);
}

// Keep-alive times short enough that a test sees a quiet link pinged and a silent one given up.
class QuietStagePeer : public HostileStagePeer {
 protected:
  QuietStagePeer() : HostileStagePeer(quick_pings()) {}

  static propresenter::LinkSettings quick_pings() {
    propresenter::LinkSettings settings;
    settings.ping_after = 100ms;
    settings.give_up_after = 1s;
    return settings;
  }
};

// Once a peer has answered a ping, its silence means it is gone.
TEST_F(QuietStagePeer, PeerThatAnsweredAPingThenFallsSilentIsGivenUp) {
  RawPeer peer;
  open_link(peer);
  peer.send(hostile::text_frame(R"({"acn":"ath","ath":true,"err":""})"));
  peer.answer_pings(1);
  const Events expected{connected, status_event("authed"),
                        status_event("error", "ws error: ProPresenter stopped answering")};
  EXPECT_EQ(recorded_.at_least(3), expected);
  EXPECT_NE(peer.read_until_closed().find(link_ping), std::string::npos);
  EXPECT_EQ(recorded_.settled(), expected);
}

TEST_F(QuietStagePeer, PeerThatAnswersPingsKeepsAQuietLinkUp) {
  RawPeer peer;
  open_link(peer);
  // Twice as long as a silent peer is given, with nothing but pongs.
  peer.answer_pings(20);
  peer.send(hostile::text_frame(slide_message("after", "the quiet")));
  const Events expected{connected, slide_event("after", "the quiet")};
  EXPECT_EQ(recorded_.at_least(2), expected);
  stop_link(peer);
  EXPECT_EQ(recorded_.settled(), expected);
}

}  // namespace

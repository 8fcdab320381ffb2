/*
 * Tests the stage link over real sockets: the fixture calls the connect and disconnect commands on
 * one PropresenterState, a scripted StagePeer or a simulator process answers on loopback, and
 * recorded_ collects the emitted events. at_least(n) is used where n events are due, settled()
 * where nothing more may follow. A scripted peer has to accept the connection, complete the
 * handshake and read the login request before it plays the display, and open_link does this for
 * tests that start from a running link.
 */
#include "src/propresenter/stage_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "shell/app/app.h"
#include "simulator_process.h"
#include "src/propresenter/api_link.h"
#include "stage_peer.h"
#include "tests/support/headless_app.h"
#include "tests/support/stage_events.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using propresenter::PropresenterState;
using stage_test::StagePeer;
using testing_support::Event;
using testing_support::Events;
using testing_support::slide_event;
using testing_support::slide_message;
using testing_support::status_event;

// One application for the whole suite. As in the product, it outlives every
// link, so no link can hold the last reference to it.
testing_support::HeadlessApp& shell_app() {
  // The object is never deleted, so no destructor runs for it at exit either. It is built on the
  // first call and shared by the tests after that.
  static auto* app = new testing_support::HeadlessApp([](shell::Builder&) {});
  return *app;
}

// The display's answer to an accepted login, which the link reports as the authed status.
const std::string accepted_reply = R"({"acn":"ath","ath":true,"err":""})";

// What the link sends when it stops: a masked Close frame with an empty
// payload (no code, no reason), after which it closes the connection.
void expect_bare_close(const std::string& bytes) {
  // A frame without payload has two header bytes, and a masked one adds a four-byte key, which
  // makes six. The key differs from frame to frame, so only the header is compared. The assertion
  // also keeps the indexing below within the string.
  ASSERT_EQ(bytes.size(), 6u) << "expected one Close frame and the end of the connection";
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x88);  // FIN, Close
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x80);  // masked, no payload
}

// Each test gets a fresh fixture, and so a state without a link and a recorder of its own,
// although the application is shared.
class StageLink : public ::testing::Test {
 protected:
  // Success means only that the host was accepted for an attempt. A failure to reach it comes
  // later as an error event, as the closed-port test shows.
  shell::Result<void> connect(const std::string& host, const std::string& password = "secret") {
    return propresenter::propresenter_stage_connect(shell_app().app(), state_, host, password);
  }
  void disconnect() { propresenter::propresenter_stage_disconnect(state_); }

  // Connects to `peer` and takes the link through the handshake and the
  // authentication request.
  void open_link(StagePeer& peer) {
    ASSERT_TRUE(connect(peer.host()));
    peer.accept_connection();
    peer.complete_handshake();
    // Takes the login request off the connection, so that a later read_until_closed sees only what
    // the link sends when it stops. No reply is sent, so these tests see connected but not authed.
    peer.read_text();
  }

  PropresenterState state_;
  testing_support::TestEvents recorded_{shell_app()};
};

TEST_F(StageLink, AuthenticatesReportsSlidesAndEndsOnClose) {
  StagePeer peer;
  // The quote and the accented letter test the encoding of the password: the quote must arrive
  // escaped, the letter as it is.
  ASSERT_TRUE(connect(peer.host(), "se\"cret é"));

  auto request = peer.accept_connection();
  EXPECT_EQ(request.line, "GET /stagedisplay HTTP/1.1");
  EXPECT_EQ(request.fields["host"], peer.host());
  EXPECT_EQ(request.fields["upgrade"], "websocket");
  EXPECT_EQ(request.fields["sec-websocket-version"], "13");
  // The field names are compared as a whole set, so any header the link sends beyond these five
  // fails the test.
  std::set<std::string> names;
  for (const auto& [name, value] : request.fields)
    names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"connection", "host", "sec-websocket-key",
                                          "sec-websocket-version", "upgrade"}));

  peer.complete_handshake();
  // This is a comparison of text, not of parsed JSON, so the order of the keys counts as well. The
  // connected event is due before the peer has answered the login.
  EXPECT_EQ(peer.read_text(), R"({"acn":"ath","ptl":610,"pwd":"se\"cret é"})");
  EXPECT_EQ(recorded_.at_least(1), Events{status_event("connected")});

  peer.send_text(accepted_reply);
  peer.send_text(slide_message("Now", "Next"));
  // Neither of these is a slide for the page.
  peer.send_binary(slide_message("binary", "ignored"));
  peer.ping();
  peer.send_text("not json");
  peer.send_text(R"({"acn":"sys","txt":"12:00"})");
  // Coming after the ignored messages, this slide proves that none of them ended the link. An
  // empty next slide is reported as an empty string.
  peer.send_text(slide_message("Later", ""));
  peer.close();

  Events expected{status_event("connected"), status_event("authed"), slide_event("Now", "Next"),
                  slide_event("Later", ""), status_event("disconnected")};
  EXPECT_EQ(recorded_.at_least(5), expected);
  EXPECT_EQ(recorded_.settled(), expected);
}

TEST_F(StageLink, NamedHostIsLookedUpAndGoesIntoTheHostHeaderAsGiven) {
  StagePeer peer;
  const std::string host = "LocalHost" + peer.host().substr(peer.host().find(':'));
  ASSERT_TRUE(connect(host));
  EXPECT_EQ(peer.accept_connection().fields["host"], host);
  peer.complete_handshake();
  peer.read_text();
  EXPECT_EQ(recorded_.at_least(1), Events{status_event("connected")});

  disconnect();
  expect_bare_close(peer.read_until_closed());
  // A link stopped by the page's own disconnect emits no disconnected event. That status is for an
  // end that comes from the peer.
  EXPECT_EQ(recorded_.settled(), Events{status_event("connected")});
}

TEST_F(StageLink, WrongPasswordReportsThePeersTextAndKeepsTheLinkOpen) {
  StagePeer peer;
  open_link(peer);
  peer.send_text(R"({"acn":"ath","ath":false,"err":"Invalid Password"})");
  // The slide after the refusal can only arrive if the link is still open and reading.
  peer.send_text(slide_message("Still", "here"));
  Events expected{status_event("connected"), status_event("error", "Invalid Password"),
                  slide_event("Still", "here")};
  EXPECT_EQ(recorded_.at_least(3), expected);

  disconnect();
  // These bytes are all the link has sent since its login request, so this also shows that it did
  // not try to log in again.
  expect_bare_close(peer.read_until_closed());
  EXPECT_EQ(recorded_.settled(), expected);
}

TEST_F(StageLink, HttpAnswerToTheHandshakeIsOneErrorWithAdvice) {
  StagePeer peer;
  ASSERT_TRUE(connect(peer.host()));
  peer.accept_connection();
  peer.refuse_handshake(403);
  Events expected{status_event(
      "error", "ProPresenter at " + peer.host() +
                   " rejected the connection (HTTP 403 Forbidden). The Stage App endpoint may be "
                   "disabled — toggle Settings → Network → Stage App off and on again.")};
  EXPECT_EQ(recorded_.at_least(1), expected);
  // The peer ends the connection after its response, and that end must not add a second event to
  // the error.
  EXPECT_EQ(recorded_.settled(), expected);
}

TEST_F(StageLink, ClosedPortGivesTheRefusedAdviceAndLaterDisconnectsEmitNothing) {
  // The port was free a moment ago and nothing listens on it, so the connection is refused rather
  // than left to time out.
  auto host = "127.0.0.1:" + std::to_string(stage_test::closed_port());
  ASSERT_TRUE(connect(host));
  Events expected{status_event("error", "Couldn't reach ProPresenter at " + host +
                                            ". Check that:\n"
                                            "• ProPresenter is running on that machine\n"
                                            "• Settings → Network → Enable Network is on\n"
                                            "• Settings → Network → Stage App is enabled\n"
                                            "• The port matches the one shown in ProPresenter")};
  EXPECT_EQ(recorded_.at_least(1), expected);

  // The link has already ended by itself, so the first call finds nothing running, and neither
  // does the second.
  disconnect();
  disconnect();
  EXPECT_EQ(recorded_.settled(), expected);
}

TEST_F(StageLink, DisconnectWithNothingRunningEmitsNothing) {
  disconnect();
  EXPECT_EQ(recorded_.settled(), Events{});
}

TEST_F(StageLink, AddressThatCannotBeAUrlIsReportedWithoutConnecting) {
  // Both pass the host check; neither can form a ws:// address.
  for (std::string host : {"  localhost:1", "127.0.0.1:65536"}) {
    SCOPED_TRACE(host);
    // Each host starts with an empty record, so the single event compared below belongs to this
    // turn of the loop.
    recorded_.restart();
    ASSERT_TRUE(connect(host));
    EXPECT_EQ(recorded_.at_least(1),
              Events{status_event("error",
                                  "\"" + host +
                                      "\" doesn't look like a valid host. Use the format "
                                      "host:port, e.g. localhost:49186 or 192.168.1.42:49186.")});
  }
}

TEST_F(StageLink, ConnectStopsTheRunningLinkWithoutAnEventFromIt) {
  StagePeer first;
  StagePeer second;
  open_link(first);
  // Makes sure the first link's connected event is recorded before that link is replaced, which
  // fixes the order of the list below.
  ASSERT_EQ(recorded_.at_least(1), Events{status_event("connected")});

  ASSERT_TRUE(connect(second.host()));
  // Nobody called disconnect here: the second connect alone makes the old link send its Close
  // frame and end.
  expect_bare_close(first.read_until_closed());
  second.accept_connection();
  second.complete_handshake();
  second.read_text();
  second.send_text(accepted_reply);

  // The two connected events come from the first and the second link. A disconnected event between
  // them would mean that the replaced link had reported its own end.
  Events expected{status_event("connected"), status_event("connected"), status_event("authed")};
  EXPECT_EQ(recorded_.at_least(3), expected);

  disconnect();
  expect_bare_close(second.read_until_closed());
  EXPECT_EQ(recorded_.settled(), expected);
}

TEST_F(StageLink, DisconnectDuringTheHandshakeAbandonsItSilently) {
  StagePeer peer;
  ASSERT_TRUE(connect(peer.host()));
  peer.accept_connection();  // and never answered
  disconnect();
  // Before the upgrade there is no WebSocket on which to send a Close frame, so the connection
  // ends without another byte.
  EXPECT_EQ(peer.read_until_closed(), "");
  EXPECT_EQ(recorded_.settled(), Events{});
}

TEST_F(StageLink, RefusedHostLeavesTheRunningLinkAlone) {
  StagePeer peer;
  open_link(peer);
  // The host is checked before the running link is touched. The refusal is the command's own
  // result, and no event is expected for it.
  auto refused = connect("8.8.8.8:1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "host 8.8.8.8 is not on the local network — ProPresenter is only reachable on "
            "loopback or LAN addresses");
  peer.send_text(slide_message("still", "flowing"));
  EXPECT_EQ(recorded_.at_least(2),
            (Events{status_event("connected"), slide_event("still", "flowing")}));

  disconnect();
  expect_bare_close(peer.read_until_closed());
}

TEST_F(StageLink, PeerThatVanishesEndsTheLinkOnce) {
  StagePeer peer;
  open_link(peer);
  peer.vanish();
  auto seen = recorded_.at_least(2);
  ASSERT_EQ(seen.size(), 2u);
  // The first event is connected, so the second tells how the link ended. A socket closed without
  // a Close frame may show up as an end or as a read error, so both are accepted, but only one of
  // them may be reported.
  const auto& ending = seen[1].second;
  bool disconnected = ending == status_event("disconnected").second;
  const auto& message = ending.at("message");
  bool read_failed = ending.at("status") == "error" && message.is_string() &&
                     message.get<std::string>().starts_with("ws error: ");
  EXPECT_TRUE(disconnected || read_failed) << ending.dump();
  EXPECT_EQ(recorded_.settled(), seen);
}

TEST_F(StageLink, SimulatorSessionRefusesAWrongPasswordThenShowsSlides) {
  std::string slides = ::testing::TempDir() + "stage_link_slides.txt";
  // The line break inside the first slide must survive, while the two blank lines together count
  // as one separator and give no empty slide.
  std::ofstream(slides) << "First line\nof the first slide\n\n\nSecond slide\n";
  stage_test::SimulatorProcess simulator(
      {"--password", "open sesame", "--interval-ms", "0", "--slides", slides});

  ASSERT_TRUE(connect(simulator.host(), "open says me"));
  EXPECT_EQ(recorded_.at_least(2),
            (Events{status_event("connected"), status_event("error", "Invalid Password")}));

  // The refused link is still open at this point and is replaced silently, so the total is five
  // events: two from the first attempt and three from the second.
  ASSERT_TRUE(connect(simulator.host(), "open sesame"));
  EXPECT_EQ(recorded_.at_least(5),
            (Events{status_event("connected"), status_event("error", "Invalid Password"),
                    status_event("connected"), status_event("authed"),
                    slide_event("First line\nof the first slide", "Second slide")}));

  // A simulator shutting down closes its clients' links.
  EXPECT_EQ(simulator.stop(), 0);
  EXPECT_EQ(recorded_.at_least(6).back(), status_event("disconnected"));
  std::remove(slides.c_str());
}

// The simulator's faults on cue, as the chaos run uses them: a Close whose
// connection is then held open ends the link at once; a refused login is
// reported once and the next one is accepted.
TEST_F(StageLink, SimulatorOnCueClosesHoldingTheConnectionThenRefusesOneLogin) {
  stage_test::SimulatorProcess simulator({"--interval-ms", "0", "--commands"});
  // No password and no slides file were given, so this is what the simulator accepts and shows by
  // itself.
  const Events linked{
      status_event("connected"), status_event("authed"),
      slide_event("Welcome\nPlease find a seat", "Morning light is breaking\nOver every hill")};
  ASSERT_TRUE(connect(simulator.host(), "propresenter"));
  EXPECT_EQ(recorded_.at_least(3), linked);

  simulator.command("close-and-hold");
  // The fourth event must come although the simulator keeps the connection open, so the link has
  // to act on the Close frame and not wait for the socket to end.
  EXPECT_EQ(recorded_.at_least(4).back(), status_event("disconnected"));

  simulator.command("refuse-next-login");
  ASSERT_TRUE(connect(simulator.host(), "propresenter"));
  // Four events came before, and this attempt adds connected and the error, which makes six.
  EXPECT_EQ(recorded_.at_least(6).back(), status_event("error", "Invalid Password"));

  ASSERT_TRUE(connect(simulator.host(), "propresenter"));
  // Six events so far and three from the accepted login make nine. The last three must equal those
  // of the first session.
  auto seen = recorded_.at_least(9);
  EXPECT_EQ(Events(seen.end() - 3, seen.end()), linked);
}

// The simulator serves the official API's stream from the same deck, on the same port, beside a
// stage link; one that plays ProPresenter before 7.9 answers 404.
TEST_F(StageLink, SimulatorStreamsTheSlideStatusToTheApiLinkBesideTheStageLink) {
  std::string slides = ::testing::TempDir() + "api_link_slides.txt";
  std::ofstream(slides) << "Only slide\n";
  stage_test::SimulatorProcess simulator({"--interval-ms", "0", "--slides", slides});
  ASSERT_TRUE(connect(simulator.host(), "propresenter"));
  // Both links live in the same state_, yet starting this one must not stop the stage link, as a
  // second stage connect would.
  ASSERT_TRUE(propresenter::propresenter_api_connect(shell_app().app(), state_, simulator.host()));
  // The two links run side by side and their events interleave: the stage link's connected,
  // authed and slide, the API link's connected and slide.
  const Events both{status_event("connected"), status_event("authed"),
                    slide_event("Only slide", ""), status_event("connected"),
                    slide_event("Only slide", "")};
  auto seen = recorded_.at_least(5);
  // With both ends given, is_permutation also fails when the lengths differ, so a sixth event
  // would be caught. The order between the links is left open.
  EXPECT_TRUE(std::is_permutation(seen.begin(), seen.end(), both.begin(), both.end()));

  EXPECT_EQ(simulator.stop(), 0);
  // Five events and one disconnected from each link make seven.
  seen = recorded_.at_least(7);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), status_event("disconnected")), 2);

  stage_test::SimulatorProcess old({"--no-api"});
  // Clears the seven earlier events, so that the error from the simulator without the API stands
  // alone.
  recorded_.restart();
  ASSERT_TRUE(propresenter::propresenter_api_connect(shell_app().app(), state_, old.host()));
  EXPECT_EQ(recorded_.at_least(1),
            Events{status_event("error", "ProPresenter at " + old.host() +
                                             " has no network API (HTTP 404 Not Found). It needs "
                                             "ProPresenter 7.9 or later with Settings → Network → "
                                             "Enable Network on.")});
  std::remove(slides.c_str());
}

}  // namespace

// The official API link against peers on loopback that answer as ProPresenter's network API does,
// or break it: the stream's framing, the answers that are not a stream, updates that are not slide
// statuses or never end, and the link's own start and stop.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdio>
#include <string>

#include "raw_peer.h"
#include "shell/app/app.h"
#include "src/propresenter/api_link.h"
#include "src/propresenter/stage_link.h"
#include "tests/support/headless_app.h"
#include "tests/support/stage_events.h"

namespace {

using hostile::RawPeer;
using testing_support::Event;
using testing_support::Events;
using testing_support::slide_event;
using testing_support::status_event;

// One application for the whole suite; it outlives every link.
testing_support::HeadlessApp& shell_app() {
  static auto* app = new testing_support::HeadlessApp([](shell::Builder&) {});
  return *app;
}

const Event connected = status_event("connected");
const std::string stream_head =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";

// One HTTP chunk of `data`.
std::string chunk(const std::string& data) {
  char size[20];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

std::string slide_status(const std::string& current, const std::string& next) {
  return nlohmann::json{{"current", {{"text", current}, {"notes", ""}, {"uuid", "A"}}},
                        {"next", {{"text", next}, {"notes", ""}, {"uuid", "B"}}}}
      .dump();
}

// The message of an "error" status event, or nothing for any other event.
std::optional<std::string> error_message(const Event& event) {
  if (event.first != "propresenter:status" || event.second.at("status") != "error")
    return std::nullopt;
  return event.second.at("message").get<std::string>();
}

class ApiLink : public testing::Test {
 protected:
  void TearDown() override { disconnect(); }

  void connect(const std::string& host) {
    ASSERT_TRUE(propresenter::propresenter_api_connect(shell_app().app(), state_, host));
  }
  void disconnect() { propresenter::propresenter_api_disconnect(state_); }

  // Connects to `peer` and answers with the head of a stream; the link reports "connected".
  void open_stream(RawPeer& peer) {
    connect(peer.host());
    peer.accept_request();
    peer.send(stream_head);
    ASSERT_EQ(recorded_.at_least(1), Events{connected});
  }

  propresenter::PropresenterState state_;
  testing_support::TestEvents recorded_{shell_app()};
};

TEST_F(ApiLink, FollowsTheStreamShowingEachChangeUntilProPresenterEndsIt) {
  RawPeer peer;
  const std::string host = "LocalHost" + peer.host().substr(peer.host().find(':'));
  connect(host);
  const auto request = peer.accept_request();
  EXPECT_TRUE(request.starts_with("GET /v1/status/slide?chunked=true HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("\r\nHost: " + host + "\r\n"), std::string::npos) << request;

  peer.send(stream_head);
  const auto first = slide_status("Amazing grace", "How sweet the sound") + "\r\n\r\n";
  const auto second = slide_status("That saved a wretch", "") + "\r\n\r\n";
  // Chunks need not follow updates: the first is cut in three, the end of one update shares a
  // chunk with the start of the next, and an update whose texts did not change shows nothing.
  peer.send(chunk(first.substr(0, 10)) + chunk(first.substr(10, first.size() - 12)));
  peer.send(chunk(first.substr(first.size() - 2) + first + second.substr(0, 5)));
  peer.send(chunk(second.substr(5)) + "0\r\n\r\n");
  const Events expected{connected, slide_event("Amazing grace", "How sweet the sound"),
                        slide_event("That saved a wretch", ""), status_event("disconnected")};
  EXPECT_EQ(recorded_.at_least(4), expected);
  peer.read_until_closed();
  EXPECT_EQ(recorded_.settled(), expected);
}

TEST_F(ApiLink, AnswersThatAreNotAStreamAreOneErrorWithAdvice) {
  const struct {
    std::string answer;
    std::string message_after_host;
  } cases[] = {
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
       " has no network API (HTTP 404 Not Found). It needs ProPresenter 7.9 or later with Settings "
       "→ Network → Enable Network on."},
      {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
       " refused the slide status (HTTP 500 Internal Server Error)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    recorded_.restart();
    RawPeer peer;
    connect(peer.host());
    peer.accept_request();
    peer.send(c.answer);
    const Events expected{
        status_event("error", "ProPresenter at " + peer.host() + c.message_after_host)};
    EXPECT_EQ(recorded_.at_least(1), expected);
    EXPECT_EQ(recorded_.settled(), expected);
  }
}

TEST_F(ApiLink, RefusedConnectionNamesTheSettingsTheApiNeeds) {
  // A port that is taken but not listening refuses connections.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor taken(io);
  taken.open(boost::asio::ip::tcp::v4());
  taken.bind({boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  const std::string host = "127.0.0.1:" + std::to_string(taken.local_endpoint().port());
  connect(host);
  const Events expected{
      status_event("error", "Couldn't reach ProPresenter at " + host +
                                ". Check that:\n"
                                "• ProPresenter is running on that machine\n"
                                "• Settings → Network → Enable Network is on\n"
                                "• The port matches the one shown in ProPresenter")};
  EXPECT_EQ(recorded_.at_least(1), expected);
}

TEST_F(ApiLink, UpdatesThatAreNotSlideStatusesEndTheLinkWithOneError) {
  const struct {
    std::string name;
    std::string update;
    std::string message_start;
  } cases[] = {
      {"not JSON", "{\"current\":\r\n\r\n", "api error: malformed slide status from "},
      {"not an object", "[]\r\n\r\n", "api error: malformed slide status from "},
      // Over a mebibyte without the end of an update: read piece by piece, never held whole.
      {"endless", std::string(1048576 + 1, ' ') + "x", "api error: a slide status from "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorded_.restart();
    RawPeer peer;
    open_stream(peer);
    peer.start_flood(chunk(c.update));
    const auto seen = recorded_.at_least(2);
    ASSERT_EQ(seen.size(), 2u);
    const auto message = error_message(seen[1]);
    ASSERT_TRUE(message) << seen[1].second.dump();
    EXPECT_TRUE(message->starts_with(c.message_start + peer.host())) << *message;
    peer.await_flood_end();
    EXPECT_EQ(recorded_.settled(), seen);
  }
}

TEST_F(ApiLink, StreamThatBreaksOffIsTheEndOfTheLink) {
  RawPeer peer;
  open_stream(peer);
  peer.send(chunk(slide_status("last", "") + "\r\n\r\n") + "2000\r\npartial");
  peer.close();
  const Events expected{connected, slide_event("last", ""), status_event("disconnected")};
  EXPECT_EQ(recorded_.at_least(3), expected);
  EXPECT_EQ(recorded_.settled(), expected);
}

// A connect replaces the running link and a disconnect ends it, both without an event from it;
// the stage link is another link and neither touches it.
TEST_F(ApiLink, ConnectAndDisconnectEndTheRunningLinkSilently) {
  RawPeer first;
  open_stream(first);
  RawPeer second;
  connect(second.host());
  first.read_until_closed();
  second.accept_request();
  second.send(stream_head + chunk(slide_status("second", "") + "\r\n\r\n"));
  const Events expected{connected, connected, slide_event("second", "")};
  EXPECT_EQ(recorded_.at_least(3), expected);

  propresenter::propresenter_stage_disconnect(state_);
  second.send(chunk(slide_status("still", "here") + "\r\n\r\n"));
  EXPECT_EQ(recorded_.at_least(4).back(), slide_event("still", "here"));

  disconnect();
  second.read_until_closed();
  EXPECT_EQ(recorded_.settled().size(), 4u);
}

TEST_F(ApiLink, DisconnectWhileWaitingForTheAnswerIsSilent) {
  RawPeer peer;
  connect(peer.host());
  peer.accept_request();  // and never answered
  disconnect();
  peer.read_until_closed();
  EXPECT_EQ(recorded_.settled(), Events{});
}

}  // namespace

// A document's events socket, with a real socket pair and the GLib main loop: frames arrive
// whole and in order; what the socket cannot take waits and goes once the reader drains it;
// nothing waits for a document that has gone.

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "shell/backends/gtk/gtk.event_frames.h"
#include "shell/backends/gtk/gtk.event_socket.h"

namespace shell::gtk {
namespace {

// The module's end: what it reads, frame by frame.
class FarEnd {
 public:
  explicit FarEnd(int fd) : fd_(fd) { fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK); }
  ~FarEnd() { close(); }
  void close() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

  // Reads what has come; whether the other end has closed.
  bool read_all() {
    char chunk[65536];
    for (;;) {
      const auto got = read(fd_, chunk, sizeof chunk);
      if (got > 0) {
        bytes_.append(chunk, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR)
        continue;
      for (auto& text : take_event_frames(bytes_))
        texts.push_back(std::move(text));
      return got == 0;
    }
  }

  std::vector<std::string> texts;

 private:
  int fd_;
  std::string bytes_;
};

// Turns the main loop until `done` says so; a bound that only catches a hang.
template <class Done>
bool turn_until(Done done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

std::string numbered(int number, std::size_t size) {
  auto text = std::to_string(number) + ':';
  text.resize(size, 'x');
  return text;
}

// Writes big deliveries straight until the socket is full; gives those that went.
std::vector<std::string> fill(EventSocket& events) {
  std::vector<std::string> sent;
  for (int number = 0;; ++number) {
    auto text = numbered(number, 64 * 1024);
    if (!events.send_now(text))
      return sent;
    sent.push_back(std::move(text));
  }
}

TEST(EventSocket, FramesArriveWholeAndInOrderAndWhatWaitsGoesOnceTheReaderDrains) {
  EventSocket events;
  EXPECT_FALSE(events.open());
  EXPECT_FALSE(events.send_now("[]"));  // no socket yet: the engine's messages carry events
  FarEnd far(events.renew());
  ASSERT_TRUE(events.open());

  std::vector<std::string> expected{"[1]", "", "[2]"};
  for (const auto& text : expected)
    ASSERT_TRUE(events.send_now(text));
  const auto straight = fill(events);
  ASSERT_FALSE(straight.empty());
  expected.insert(expected.end(), straight.begin(), straight.end());

  // What the outbox then hands over waits behind what the socket holds, and nothing goes
  // straight past it.
  int done = 0;
  for (int number = 0; number < 3; ++number) {
    expected.push_back(numbered(1000 + number, 64 * 1024));
    events.send(expected.back(), [&] { ++done; });
  }
  EXPECT_FALSE(events.send_now("[\"overtaking\"]"));
  EXPECT_EQ(done, 0);

  ASSERT_TRUE(turn_until([&] {
    far.read_all();
    return done == 3 && far.texts.size() == expected.size();
  }));
  EXPECT_EQ(far.texts, expected);
  EXPECT_TRUE(events.send_now("[3]"));
  ASSERT_TRUE(turn_until([&] {
    far.read_all();
    return far.texts.size() == expected.size() + 1;
  }));
  EXPECT_EQ(far.texts.back(), "[3]");
}

TEST(EventSocket, NothingWaitsForADocumentThatHasGone) {
  const struct {
    const char* name;
    bool module_lets_go;  // else a new document comes
  } cases[] = {{"the web process lets go of the socket", true}, {"the next document", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventSocket events;
    FarEnd old_far(events.renew());
    fill(events);
    int done = 0;
    events.send("[\"waiting\"]", [&] { ++done; });
    if (c.module_lets_go) {
      old_far.close();
      ASSERT_TRUE(turn_until([&] { return done == 1; }));
      EXPECT_TRUE(events.send_now("[\"dropped\"]"));
      events.send("[\"dropped too\"]", [&] { ++done; });
      EXPECT_TRUE(turn_until([&] { return done == 2; }));
      continue;
    }
    FarEnd far(events.renew());
    ASSERT_TRUE(turn_until([&] { return done == 1; }));
    EXPECT_TRUE(turn_until([&] { return old_far.read_all(); })) << "the old socket never closed";
    for (const auto& text : old_far.texts)
      EXPECT_NE(text, "[\"waiting\"]");
    ASSERT_TRUE(events.send_now("[\"new\"]"));
    far.read_all();
    EXPECT_EQ(far.texts, std::vector<std::string>{"[\"new\"]"});
  }
}

TEST(EventFrames, AFrameWhoseEndHasNotComeWaitsForIt) {
  const auto frames = event_frame("[1]") + event_frame("") + event_frame("[\"two\"]");
  for (std::size_t cut = 0; cut <= frames.size(); ++cut) {
    std::string bytes = frames.substr(0, cut);
    auto texts = take_event_frames(bytes);
    bytes += frames.substr(cut);
    for (auto& text : take_event_frames(bytes))
      texts.push_back(std::move(text));
    EXPECT_EQ(texts, (std::vector<std::string>{"[1]", "", "[\"two\"]"})) << "cut at " << cut;
    EXPECT_TRUE(bytes.empty());
  }
}

}  // namespace
}  // namespace shell::gtk

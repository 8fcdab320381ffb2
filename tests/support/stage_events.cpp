/*
 * Gives each test its own view of an event log that several tests share. `seen_` is the index
 * where the test's events begin, and `since_start` copies everything from there. The free
 * functions build the expected events and the peer's message.
 */
#include "tests/support/stage_events.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace testing_support {

using nlohmann::ordered_json;

TestEvents::TestEvents(const HeadlessApp& app) : app_(app), seen_(app.events().size()) {}

Events TestEvents::at_least(std::size_t count, std::chrono::seconds bound) const {
  // The app counts from its own start: with `seen_` 5 and `count` 2 this waits for 7 events.
  const bool arrived = app_.wait_for_events(seen_ + count, bound);
  auto mine = since_start();
  EXPECT_TRUE(arrived) << "expected " << count << " events, got " << ordered_json(mine).dump();
  return mine;
}

Events TestEvents::settled() const {
  app_.app().emit("test:marker", ordered_json());
  for (;;) {
    auto mine = since_start();
    const auto marker = std::find_if(
        mine.begin(), mine.end(), [](const Event& event) { return event.first == "test:marker"; });
    // The marker stays in the log, so call `restart` before settling again, or the search stops at
    // the old one.
    if (marker != mine.end())
      return Events(mine.begin(), marker);
    // One more than already copied, so only a new event ends the wait: `seen_` 5 with 2 copied
    // waits for 8.
    if (!app_.wait_for_events(seen_ + mine.size() + 1)) {
      ADD_FAILURE() << "the marker event never arrived";
      return mine;
    }
  }
}

void TestEvents::restart() {
  seen_ = app_.events().size();
}

Events TestEvents::since_start() const {
  auto all = app_.events();
  Events mine;
  for (auto i = seen_; i < all.size(); ++i)
    mine.emplace_back(all[i].name, all[i].payload);
  return mine;
}

Event status_event(std::string status, std::optional<std::string> message) {
  // Without a message the member is still present, as null, and comparisons depend on that.
  return {"propresenter:status",
          {{"status", std::move(status)},
           {"message", message ? ordered_json(*message) : ordered_json(nullptr)}}};
}

Event slide_event(std::string current, std::string next) {
  return {"propresenter:slide", {{"current", std::move(current)}, {"next", std::move(next)}}};
}

std::string slide_message(const std::string& current, const std::string& next) {
  // A braced list of pairs that each start with a string becomes an object; the two entries under
  // `ary` are objects themselves, so they form an array.
  return nlohmann::json{
      {"acn", "fv"}, {"ary", {{{"acn", "cs"}, {"txt", current}}, {{"acn", "ns"}, {"txt", next}}}}}
      .dump();
}

}  // namespace testing_support

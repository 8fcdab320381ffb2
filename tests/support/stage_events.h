#pragma once
// The stage link's events as one test sees them on an application that a whole suite shares, and
// the link's events and the peer's slide message written as tests expect them.

#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/headless_app.h"

namespace testing_support {

// Payloads keep their member order, so comparing them checks the order too.
using Event = std::pair<std::string, nlohmann::ordered_json>;
using Events = std::vector<Event>;

// The events recorded since it was made (at the start of a test).
class TestEvents {
 public:
  explicit TestEvents(const HeadlessApp& app);

  // This test's events, once there are at least `count`; a failure is added when they do not
  // come within `bound`.
  Events at_least(std::size_t count, std::chrono::seconds bound = std::chrono::seconds(30)) const;
  // This test's events once everything emitted so far has been delivered: a marker emitted now is
  // recorded after all of them.
  Events settled() const;
  // Leaves out everything recorded so far, for a test that goes through several cases.
  void restart();

 private:
  Events since_start() const;

  const HeadlessApp& app_;
  std::size_t seen_;
};

Event status_event(std::string status, std::optional<std::string> message = std::nullopt);
Event slide_event(std::string current, std::string next);
// A stage-display message with the current and the next slide's text.
std::string slide_message(const std::string& current, const std::string& next);

}  // namespace testing_support

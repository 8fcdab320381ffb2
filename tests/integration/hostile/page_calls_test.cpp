// Calls no page script would make but any page can send, since the page writes the request text
// itself: huge, deeply nested or malformed bodies. Each is answered, and the application answers
// the next call as before.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "tests/support/headless_app.h"

namespace {

using namespace std::chrono_literals;

// The application's own assembly on the headless backend.
testing_support::HeadlessApp& shell_app() {
  // Created on first use and never deleted, so the tests share one application and no destructor
  // runs at exit.
  static auto* app = new testing_support::HeadlessApp();
  return *app;
}

std::string own_page() {
  return shell_app().app().configuration().base_address + "index.html";
}

// Invokes `command` with `body` exactly as written, as the page at `url`.
shell::Answer call(const std::string& url, const std::string& command, std::string body) {
  // Shared with the callback, so the promise outlives this function when the wait below times out
  // and the answer arrives late.
  auto answer = std::make_shared<std::promise<shell::Answer>>();
  auto future = answer->get_future();
  shell::Invocation invocation;
  invocation.caller = {"main", "main", url, shell::PageKind::remote};
  invocation.command = command;
  invocation.body = std::move(body);
  shell_app().backend().invoke(std::move(invocation), [answer](shell::Answer value) {
    answer->set_value(std::move(value));
  });
  // Throwing fails the test instead of leaving it hanging on get().
  if (future.wait_for(30s) != std::future_status::ready)
    throw std::runtime_error("no answer to " + command);
  return future.get();
}

// The application still answers.
void expect_alive() {
  const auto answer = call(own_page(), "plugin:app|name", "{}");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, "\"Veloriant AI\"");
}

// Balanced brackets, twice `depth` characters long: nested(2) is "[[]]".
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The last body is a million brackets that are never closed; the others are well-formed JSON that
// is very long or very deep.
TEST(HostilePageCalls, HugeAndDeepBodiesAreAnsweredAndTheAppLivesOn) {
  const std::string long_address = "https://example.com/" + std::string(1000000, 'a');
  const struct {
    std::string name;
    std::string command;
    std::string body;
  } cases[] = {
      {"an address of a million characters to open", "plugin:shell|open",
       R"({"path":")" + long_address + "\"}"},
      {"an event payload nested 100000 deep", "plugin:event|emit",
       R"({"event":"hostile","payload":)" + nested(100000) + "}"},
      {"path parts nested 100000 deep", "plugin:path|join", R"({"paths":)" + nested(100000) + "}"},
      {"a host nested 100000 deep", "propresenter_rest_get",
       R"({"host":)" + nested(100000) + R"(,"path":"v1"})"},
      {"a body of a million brackets", "propresenter_stage_connect", std::string(1000000, '[')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // What the answer says is not checked, only that one arrives: call() throws after 30 seconds
    // without it.
    call(own_page(), c.command, c.body);
    expect_alive();
  }
}

TEST(HostilePageCalls, ArgumentsNestDeeperThan128LevelsAreRefused) {
  // The body's own object counts as a level, so a payload of 127 arrays reaches exactly 128 and
  // passes, while 128 arrays make 129 and are refused.
  const auto emit = [](std::size_t depth) {
    return call(own_page(), "plugin:event|emit",
                R"({"event":"hostile","payload":)" + nested(depth) + "}");
  };
  EXPECT_TRUE(emit(127).ok);  // with the body itself, 128 levels
  // The error names `event`, although it is the payload that nests too deep.
  const auto refused = emit(128);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json,
            "\"invalid args `event` for command `plugin:event|emit`: nesting deeper than 128 "
            "levels\"");
}

// The text before the NUL would be a complete request on its own. The expected error says host is
// missing, which shows that the body is not cut off at the NUL and its first part used.
TEST(HostilePageCalls, BodiesWithANulByteAreNotJson) {
  const auto answer = call(own_page(), "propresenter_rest_get",
                           std::string(R"({"host":"8.8.8.8:1","path":"v1"})") + '\0' + "junk");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json,
            "\"invalid args `host` for command `propresenter_rest_get`: command "
            "propresenter_rest_get missing required key host\"");
}

TEST(HostilePageCalls, RemotePagesAreRefusedBeforeTheirBodyIsRead) {
  for (std::string command :
       {"plugin:event|emit", "plugin:shell|open", "propresenter_stage_connect"}) {
    SCOPED_TRACE(command);
    const auto answer = call("http://127.0.0.1:3000/", command, std::string(1000000, '['));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, "\"Command " + command + " not allowed by ACL\"");
  }
  expect_alive();
}

}  // namespace

// The bridge harness end to end: the application's assembly on the headless
// backend, driven through its JSON-lines protocol.

#include <gtest/gtest.h>

#include "tests/support/bridge_process.h"

namespace {

using nlohmann::json;
using testing_support::BridgeProcess;

constexpr auto own_page = "http://localhost:3000/app/";

// Builds one request line of the protocol. The id comes back in the answer, which is how a test
// finds its own answer among other output; the url is what the permission check judges.
json call(int id, const std::string& command, const json& args, const char* url = own_page) {
  return {{"id", id}, {"url", url}, {"cmd", command}, {"args", args}};
}

// One row of the table: who calls, what is called, and the answer without its id, which the test
// adds.
struct CallCase {
  const char* url;
  const char* command;
  json args;
  json expected;  // {"ok": ...} or {"err": ...}
};

class BridgeCalls : public testing::TestWithParam<CallCase> {};

// Each row gets a bridge process of its own, so no state passes from one call to the next. The
// whole answer is compared, so an extra field fails the test as surely as a wrong value. The exit
// status is checked last, once the answer has been read.
TEST_P(BridgeCalls, AnswersAsThePageWouldSee) {
  const auto& c = GetParam();
  BridgeProcess bridge;
  bridge.send(call(7, c.command, c.args, c.url));
  const auto answer = bridge.answer(7);
  ASSERT_TRUE(answer) << c.command;
  // GetParam() returns a const reference, so the id goes into a copy.
  auto expected = c.expected;
  expected["id"] = 7;
  EXPECT_EQ(*answer, expected);
  EXPECT_EQ(bridge.finish(), 0);
}

// The rows tell apart the ways a call can fail. A command the page may not use is "not allowed by
// ACL", an unknown one is "not found" (the capital S is enough for that), and missing arguments
// are reported only once both checks pass. plugin:shell|open with a file: address gets past the
// ACL and is refused for the address itself. In the normalize row "." is dropped and ".." removes
// "b", so /a/./b/../c becomes /a/c.
INSTANTIATE_TEST_SUITE_P(
    Commands, BridgeCalls,
    testing::Values(
        CallCase{own_page, "plugin:app|name", json::object(), {{"ok", "Veloriant AI"}}},
        CallCase{own_page, "plugin:app|version", json::object(), {{"ok", "0.1.0"}}},
        CallCase{own_page, "plugin:app|identifier", json::object(), {{"ok", VELORIANT_IDENTIFIER}}},
        CallCase{own_page, "plugin:window|title", json::object(), {{"ok", "Veloriant AI"}}},
        CallCase{own_page,
                 "plugin:window|inner_size",
                 json::object(),
                 {{"ok", {{"width", 1280}, {"height", 800}}}}},
        CallCase{own_page, "plugin:window|is_resizable", json::object(), {{"ok", true}}},
        CallCase{own_page,
                 "plugin:window|set_title",
                 {{"title", "x"}},
                 {{"err", "Command plugin:window|set_title not allowed by ACL"}}},
        CallCase{own_page,
                 "plugin:shell|execute",
                 json::object(),
                 {{"err", "Command plugin:shell|execute not allowed by ACL"}}},
        CallCase{own_page,
                 "plugin:menu|new",
                 json::object(),
                 {{"err", "Command plugin:menu|new not found"}}},
        CallCase{own_page,
                 "Save_png_with_dialog",
                 json::object(),
                 {{"err", "Command Save_png_with_dialog not found"}}},
        CallCase{own_page,
                 "propresenter_rest_get",
                 json::object(),
                 {{"err",
                   "invalid args `host` for command `propresenter_rest_get`: command "
                   "propresenter_rest_get missing required key host"}}},
        CallCase{"http://127.0.0.1:3000/",
                 "propresenter_rest_get",
                 {{"host", "localhost:1"}, {"path", ""}},
                 {{"err", "Command propresenter_rest_get not allowed by ACL"}}},
        CallCase{"http://localhost:3000.evil.example/",
                 "plugin:event|listen",
                 {{"event", "propresenter:slide"}, {"handler", 1}},
                 {{"err", "Command plugin:event|listen not allowed by ACL"}}},
        CallCase{own_page, "plugin:path|normalize", {{"path", "/a/./b/../c"}}, {{"ok", "/a/c"}}},
        CallCase{own_page,
                 "plugin:shell|open",
                 {{"path", "file:///etc/passwd"}},
                 {{"err", "opening this address is not allowed"}}}));

// Opening an address shows up as an "opened" line of its own, which must come before the answer.
// Comparing the whole vector also proves that nothing else was printed and that the address was
// handed over once, unchanged.
TEST(Bridge, ReportsAddressesHandedToTheSystem) {
  BridgeProcess bridge;
  bridge.send(call(1, "plugin:shell|open", {{"path", "https://example.com/docs"}}));
  std::vector<json> before;
  const auto answer = bridge.answer(1, std::chrono::seconds(10), &before);
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["ok"], nullptr);
  EXPECT_EQ(before, std::vector<json>{json({{"opened", "https://example.com/docs"}})});
}

// The second call serves as a marker: the lines read until its answer must include the event. The
// await's limit of 5 seconds fits inside the 10 seconds allowed for that answer.
TEST(Bridge, EmitsEventsAndWaitsForThem) {
  BridgeProcess bridge;
  bridge.send(call(1, "plugin:event|emit", {{"event", "demo:ping"}, {"payload", {{"n", 1}}}}));
  bridge.send({{"await", "demo:ping"}, {"count", 1}, {"timeout_ms", 5000}});
  bridge.send(call(2, "plugin:app|name", json::object()));
  std::vector<json> lines;
  ASSERT_TRUE(bridge.answer(2, std::chrono::seconds(10), &lines));
  // Searched for, not compared as a whole, because the answer to call 1 may be among these lines
  // too.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      json({{"event", "demo:ping"}, {"payload", {{"n", 1}}}})),
            lines.end());
}

// With "raw" in place of "args" the body is bytes and has no keys, so the first argument looked
// up, host, is the one reported. The id is a string here, not a number.
TEST(Bridge, RawBodiesReachTheDecodingRules) {
  BridgeProcess bridge;
  bridge.send({{"id", "r"}, {"url", own_page}, {"cmd", "propresenter_rest_get"}, {"raw", "AAEC"}});
  const auto answer = bridge.answer("r");
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["err"],
            "invalid args `host` for command `propresenter_rest_get`: command "
            "propresenter_rest_get expected a value for key host but the IPC call used a bytes "
            "payload");
}

// The first line is not JSON at all; the second is valid JSON but not an object. Each must yield
// its own "error" line, in order and ahead of the answer, and neither may end the process or
// change its exit status.
TEST(Bridge, ReportsBadLinesAndGoesOn) {
  BridgeProcess bridge;
  bridge.send_text("{not json");
  bridge.send_text("[1,2]");
  bridge.send(call(1, "plugin:app|version", json::object()));
  const auto first = bridge.next();
  const auto second = bridge.next();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->contains("error"));
  EXPECT_TRUE(second->contains("error"));
  EXPECT_EQ((*bridge.answer(1))["ok"], "0.1.0");
  EXPECT_EQ(bridge.finish(), 0);
}

// The id is an object holding an array, so it must be echoed as a JSON value, not as a number or
// string. Input is closed before the answer is read: the bridge still has to deliver it and then
// exit with 0.
TEST(Bridge, EchoesAnyJsonIdAndExitsAfterTheLastAnswer) {
  BridgeProcess bridge;
  const json id = {{"call", 1}, {"tags", {"a", "b"}}};
  bridge.send(
      {{"id", id}, {"url", own_page}, {"cmd", "plugin:app|name"}, {"args", json::object()}});
  bridge.close_input();
  const auto answer = bridge.answer(id);
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["ok"], "Veloriant AI");
  EXPECT_EQ(bridge.finish(), 0);
}

}  // namespace

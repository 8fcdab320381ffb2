// The strings the page-side bridge, the transport and the native side exchange.

#include <gtest/gtest.h>

#include <string>

#include "shell/bridge/envelope.h"

namespace shell {
namespace {

struct RequestCase {
  std::string text;
  std::string command;
  Body body;
};

TEST(BridgeRequest, SplitsTheFieldsAndLeavesTheArgumentsUnread) {
  const std::string head = "http://localhost:3000/a?b#c\n17\n";
  const RequestCase cases[] = {
      {head + "\"plugin:app|version\"\nj{\"a\": [1, 2]}", "plugin:app|version",
       std::string("{\"a\": [1, 2]}")},
      // The arguments run to the end, newlines and all.
      {head + "\"x\"\nj{\n\"a\":\n1}\n", "x", std::string("{\n\"a\":\n1}\n")},
      // A newline inside the command name is escaped in its JSON string.
      {head + "\"a\\nb\"\nj{}", "a\nb", std::string("{}")},
      {head + "\"x\"\nj", "x", std::string()},
      // Bytes stay base64, whatever is in it, until a command reads them.
      {head + "\"x\"\nbAQL/iQ==", "x", RawBody{"AQL/iQ=="}},
      {head + "\"x\"\nb!!", "x", RawBody{"!!"}},
      {head + "\"x\"\nb", "x", RawBody{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto request = parse_bridge_request(c.text);
    ASSERT_TRUE(request.ok()) << request.error();
    EXPECT_EQ(request->caller, "http://localhost:3000/a?b#c");
    EXPECT_EQ(request->call_id, "17");
    EXPECT_EQ(request->command, c.command);
    ASSERT_EQ(request->body.index(), c.body.index());
    if (const auto* text = std::get_if<std::string>(&c.body)) {
      EXPECT_EQ(std::get<std::string>(request->body), *text);
    } else {
      EXPECT_EQ(std::get<RawBody>(request->body).base64, std::get<RawBody>(c.body).base64);
    }
  }
}

// The transport leaves the caller empty for a document its frame no longer shows.
TEST(BridgeRequest, ReadsAnEmptyCaller) {
  const auto request = parse_bridge_request("\n5\n\"plugin:app|name\"\nj{}");
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_EQ(request->caller, "");
  EXPECT_EQ(request->call_id, "5");
}

TEST(BridgeRequest, RefusesMalformedRequests) {
  const std::string malformed[] = {
      "",
      "http://localhost:3000/",
      "http://localhost:3000/\n1",
      "http://localhost:3000/\n1\n\"x\"",       // no body kind
      "http://localhost:3000/\n1\n\"x\"\nx{}",  // unknown body kind
      "http://localhost:3000/\n1\nx\nj{}",      // name not a JSON string
      "http://localhost:3000/\n1\n42\nj{}",
      "http://localhost:3000/\n1\n\"x\nj{}",
      "http://localhost:3000/\n\"x\"\nj{}",      // no call id
      "http://localhost:3000/\n\n\"x\"\nj{}",    // an empty call id
      "http://localhost:3000/\n1a\n\"x\"\nj{}",  // a call id that is not a number
  };
  for (const auto& text : malformed) {
    SCOPED_TRACE(text);
    const auto request = parse_bridge_request(text);
    ASSERT_FALSE(request.ok());
    EXPECT_EQ(request.error(), "invalid bridge request");
  }
}

// A page's Uint8Array members travel as base64 after the JSON text of the
// other members.
TEST(BridgeRequest, CarriesMembersSentAsBytes) {
  const std::string head = "http://localhost:3000/\n3\n\"save_png_with_dialog\"\n";
  const auto request =
      parse_bridge_request(head + "m{\"defaultName\":\"a.png\"}\n\"bytes\"\niVBORw==\n\"x\\ny\"\n");
  ASSERT_TRUE(request.ok()) << request.error();
  const auto& body = std::get<JsonWithBytes>(request->body);
  EXPECT_EQ(body.json, "{\"defaultName\":\"a.png\"}");
  ASSERT_EQ(body.base64_members.size(), 2u);
  EXPECT_EQ(body.base64_members[0], (std::pair<std::string, std::string>{"bytes", "iVBORw=="}));
  EXPECT_EQ(body.base64_members[1], (std::pair<std::string, std::string>{"x\ny", ""}));
}

TEST(BridgeRequest, RefusesMembersSentAsBytesThatCannotBeSplit) {
  const std::string head = "http://localhost:3000/\n3\n\"x\"\n";
  const std::string malformed[] = {
      "m{}",                          // no member sent as bytes
      "m{}\n\"bytes\"",               // a name without its bytes
      "m{}\nbytes\nAAAA",             // a name that is no JSON string
      "m{}\n\"bytes\"\nAAAA\n\"c\"",  // the second name without its bytes
  };
  for (const auto& body : malformed) {
    SCOPED_TRACE(body);
    const auto request = parse_bridge_request(head + body);
    ASSERT_FALSE(request.ok());
    EXPECT_EQ(request.error(), "invalid bridge request");
  }
}

TEST(BridgeReply, NamesTheCallAndTagsTheAnswer) {
  EXPECT_EQ(bridge_reply("12", {true, "{\"a\":1}"}), "12\n1{\"a\":1}");
  EXPECT_EQ(bridge_reply("3", {false, "\"no\""}), "3\n0\"no\"");
}

}  // namespace
}  // namespace shell

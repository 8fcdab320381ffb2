// The strings the page-side relay and the native side exchange.

#include <gtest/gtest.h>

#include <string>

#include "shell/backends/gtk/gtk.envelope.h"

namespace shell::gtk {
namespace {

// One request and what it must parse into. The alternative that body holds matters as much as its
// contents, since the test compares the variant's index too.
struct RequestCase {
  std::string text;
  std::string command;
  Body body;
};

// A request is three lines, key, page address and command name as a JSON string, then one letter
// for the kind of body and the body itself. The letter j keeps the rest as text without reading
// it, so an empty rest gives an empty string rather than an error. The letter b gives a RawBody.
TEST(BridgeRequest, SplitsTheFieldsAndLeavesTheArgumentsUnparsed) {
  const std::string head = "k3y\nhttp://localhost:3000/a?b#c\n";
  const RequestCase cases[] = {
      {head + "\"plugin:app|version\"\nj{\"a\": [1, 2]}", "plugin:app|version",
       std::string("{\"a\": [1, 2]}")},
      // The arguments run to the end, newlines and all.
      {head + "\"x\"\nj{\n\"a\":\n1}\n", "x", std::string("{\n\"a\":\n1}\n")},
      // A newline inside the command name is escaped in its JSON string.
      {head + "\"a\\nb\"\nj{}", "a\nb", std::string("{}")},
      {head + "\"x\"\nj", "x", std::string()},
      {head + "\"x\"\nbAQL/w==", "x", RawBody{{1, 2, 255}}},
      {head + "\"x\"\nb", "x", RawBody{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto request = parse_bridge_request(c.text);
    ASSERT_TRUE(request.ok()) << request.error();
    EXPECT_EQ(request->key, "k3y");
    EXPECT_EQ(request->page_url, "http://localhost:3000/a?b#c");
    EXPECT_EQ(request->command, c.command);
    // Stops the test on a body of the wrong kind, because std::get below would throw on it.
    ASSERT_EQ(request->body.index(), c.body.index());
    if (const auto* text = std::get_if<std::string>(&c.body)) {
      EXPECT_EQ(std::get<std::string>(request->body), *text);
    } else {
      EXPECT_EQ(std::get<RawBody>(request->body).bytes, std::get<RawBody>(c.body).bytes);
    }
  }
}

// The first four texts end before a body kind is reached, and the others have a field of the wrong
// form. Note that 42 is valid JSON and still refused as a name. The error text is the same for
// each, so it does not tell which field was at fault.
TEST(BridgeRequest, RefusesMalformedRequests) {
  const std::string malformed[] = {
      "",
      "k3y",
      "k3y\nhttp://localhost:3000/",
      "k3y\nhttp://localhost:3000/\n\"x\"",       // no body kind
      "k3y\nhttp://localhost:3000/\n\"x\"\nx{}",  // unknown body kind
      "k3y\nhttp://localhost:3000/\nx\nj{}",      // name not a JSON string
      "k3y\nhttp://localhost:3000/\n42\nj{}",
      "k3y\nhttp://localhost:3000/\n\"x\nj{}",
  };
  for (const auto& text : malformed) {
    SCOPED_TRACE(text);
    const auto request = parse_bridge_request(text);
    ASSERT_FALSE(request.ok());
    EXPECT_EQ(request.error(), "invalid bridge request");
  }
}

// The first character carries the outcome, 1 for true and 0 for false, and the JSON follows it
// unchanged.
TEST(BridgeReply, TagsTheAnswer) {
  EXPECT_EQ(bridge_reply({true, "{\"a\":1}"}), "1{\"a\":1}");
  EXPECT_EQ(bridge_reply({false, "\"no\""}), "0\"no\"");
}

TEST(SamePageOrigin, ComparesSchemeHostAndPortExactly) {
  struct Case {
    const char* first;
    const char* second;
    bool same;
  };
  const Case cases[] = {
      {"http://localhost:3000/", "http://localhost:3000/other/page?x#y", true},
      {"http://localhost/", "http://LOCALHOST:80/", true},
      {"http://localhost:3000/", "http://localhost:3001/", false},
      {"http://localhost:3000/", "http://127.0.0.1:3000/", false},
      {"http://localhost:3000/", "http://localhost.:3000/", false},
      {"http://localhost:3000/", "https://localhost:3000/", false},
      {"http://localhost:3000/", "http://localhost:3000.evil.test/", false},
      {"about:blank", "about:blank", true},
      {"about:blank", "http://localhost:3000/", false},
      {"", "http://localhost:3000/", false},
      {"data:text/html,a", "data:text/html,b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    EXPECT_EQ(same_page_origin(c.first, c.second), c.same);
    // The answer must not depend on which address comes first.
    EXPECT_EQ(same_page_origin(c.second, c.first), c.same);
  }
}

}  // namespace
}  // namespace shell::gtk

/*
 * Checks how Arguments picks one named argument out of a command's body, as bytes, string or plain
 * JSON value, and what it says when the argument is absent or of the wrong type. The bodies come
 * as JSON text, as raw bytes, as JSON text with some members sent apart in base64, or decoded
 * ahead of time, and the last two must read alike. The command name given to Arguments appears in
 * the error texts, which are compared word for word. The byte array tests near the end take
 * nlohmann::json as the reference for what to accept.
 */
#include <gtest/gtest.h>

#include "shell/commands/arguments.h"

namespace {

// Here error holds only the part after the common prefix that the test adds. Success is written as
// an empty string and not as a null pointer, because the test builds a std::string from it.
struct BytesCase {
  const char* body;
  const char* error;  // empty: decodes
};

class DecodeBytes : public testing::TestWithParam<BytesCase> {};

// The error must name both the argument and the command before it gives the reason.
TEST_P(DecodeBytes, AcceptsOnlyIntegersFrom0To255) {
  const auto& c = GetParam();
  const shell::Body body = std::string(c.body);
  const auto bytes = shell::Arguments("save_png_with_dialog", body).bytes("bytes");
  if (std::string(c.error).empty()) {
    EXPECT_TRUE(bytes.ok()) << c.body;
  } else {
    ASSERT_FALSE(bytes.ok()) << c.body;
    EXPECT_EQ(bytes.error(),
              std::string("invalid args `bytes` for command `save_png_with_dialog`: ") + c.error);
  }
}

// A number must be written as an integer: 1.0 is refused although its value is whole. A refused
// number or string is quoted in the message. An empty object, an array and text that is not JSON
// all give the same missing key error, so a body that cannot be read looks like one without
// arguments.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DecodeBytes,
    testing::Values(
        BytesCase{R"({"bytes":[0,1,255]})", ""}, BytesCase{R"({"bytes":[]})", ""},
        BytesCase{R"({"bytes":[256]})", "expected an integer from 0 to 255, found integer `256`"},
        BytesCase{R"({"bytes":[-1]})", "expected an integer from 0 to 255, found integer `-1`"},
        BytesCase{R"({"bytes":[1.5]})",
                  "expected an integer from 0 to 255, found floating point `1.5`"},
        BytesCase{R"({"bytes":[1.0]})",
                  "expected an integer from 0 to 255, found floating point `1.0`"},
        BytesCase{R"({"bytes":["x"]})", "expected an integer from 0 to 255, found string \"x\""},
        BytesCase{R"({"bytes":"AAEC"})",
                  "expected an array of integers from 0 to 255, found string \"AAEC\""},
        BytesCase{R"({"bytes":null})", "expected an array of integers from 0 to 255, found null"},
        BytesCase{R"({})", "command save_png_with_dialog missing required key bytes"},
        BytesCase{R"([1,2])", "command save_png_with_dialog missing required key bytes"},
        BytesCase{R"(not json)", "command save_png_with_dialog missing required key bytes"}));

// The 0 in the middle must not end the array, and values above 127 must not turn negative.
TEST(DecodeBytes, KeepsTheValues) {
  const shell::Body body = std::string(R"({"bytes":[137,80,78,71,0,255]})");
  // The Arguments object is gone after this statement, so the result has to remain usable without
  // it.
  const auto bytes = shell::Arguments("save_png_with_dialog", body).bytes("bytes");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{137, 80, 78, 71, 0, 255}));
}

// Follows the same convention as BytesCase: an empty error means that the body decodes.
struct StringCase {
  const char* body;
  const char* error;
};

class DecodeString : public testing::TestWithParam<StringCase> {};

TEST_P(DecodeString, AcceptsOnlyAJsonString) {
  const auto& c = GetParam();
  const shell::Body body = std::string(c.body);
  const auto host = shell::Arguments("propresenter_rest_get", body).string("host");
  if (std::string(c.error).empty()) {
    EXPECT_TRUE(host.ok()) << c.body;
  } else {
    ASSERT_FALSE(host.ok()) << c.body;
    EXPECT_EQ(host.error(),
              std::string("invalid args `host` for command `propresenter_rest_get`: ") + c.error);
  }
}

// An empty string is a valid host, and other keys in the body do no harm. A wrong number is quoted
// with its value, but an array is named only by its kind.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DecodeString,
    testing::Values(
        StringCase{R"({"host":"localhost:1"})", ""},
        StringCase{R"({"host":"","extra":[1,2,3]})", ""},
        StringCase{R"({"host":null})", "expected a string, found null"},
        StringCase{R"({"host":5})", "expected a string, found integer `5`"},
        StringCase{R"({"host":["a"]})", "expected a string, found array"},
        StringCase{R"({"path":"v1"})", "command propresenter_rest_get missing required key host"},
        StringCase{R"("host")", "command propresenter_rest_get missing required key host"}));

// Raw bytes have no keys to search, so the message names the kind of payload as the cause.
TEST(DecodeString, RawBodyIsRefusedForEveryKey) {
  const shell::Body body = shell::RawBody{"AQID"};
  const auto host = shell::Arguments("propresenter_rest_get", body).string("host");
  ASSERT_FALSE(host);
  EXPECT_EQ(host.error(),
            "invalid args `host` for command `propresenter_rest_get`: command "
            "propresenter_rest_get expected a value for key host but the IPC call used a bytes "
            "payload");
}

// A page's Uint8Array arrives apart from the JSON text and reads exactly like
// the byte array it stands for, whether the body is read by the command or
// ahead of it.
TEST(DecodeBytes, MembersSentAsBytesReadAsByteArrays) {
  // The key bytes occurs twice, as the string "text" in the JSON and as a member sent apart, and
  // the one sent apart must win. In base64, iVAA/w== is 137, 80, 0, 255 and Bw== is 7.
  const shell::Body sent = shell::JsonWithBytes{R"({"defaultName":"a.png","bytes":"text"})",
                                                {{"bytes", "iVAA/w=="}, {"other", "Bw=="}}};
  // The body decoded ahead is held through a shared pointer to const and is itself a Body, so
  // Arguments takes it like any other.
  const shell::Body read_ahead =
      std::make_shared<const shell::DecodedBody>(shell::decode_body(sent));
  for (const auto* body : {&sent, &read_ahead}) {
    const shell::Arguments arguments("save_png_with_dialog", *body);
    EXPECT_EQ(*arguments.string("defaultName"), "a.png");
    EXPECT_EQ(*arguments.bytes("bytes"), (std::vector<std::uint8_t>{137, 80, 0, 255}));
    // A member sent as bytes appears as a JSON array of numbers, which is why asking for it as a
    // string reports an array.
    EXPECT_EQ(*arguments.value("other"), nlohmann::json::array({7}));
    EXPECT_EQ(arguments.string("other").error(),
              "invalid args `other` for command `save_png_with_dialog`: expected a string, found "
              "array");
    EXPECT_EQ(arguments.bytes("missing").error(),
              "invalid args `missing` for command `save_png_with_dialog`: command "
              "save_png_with_dialog missing required key missing");
  }
}

// Bytes that are not base64 (only a raw request can send them) leave the body unreadable.
TEST(DecodeBytes, MembersSentAsBytesThatAreNotBase64ReadAsNoArguments) {
  // The padding in AA=A stands before a letter, so it does not decode. That spoils the whole body:
  // even defaultName, which is intact in the JSON text, is reported missing.
  const shell::Body body = shell::JsonWithBytes{R"({"defaultName":"a.png"})", {{"bytes", "AA=A"}}};
  EXPECT_EQ(shell::Arguments("save_png_with_dialog", body).string("defaultName").error(),
            "invalid args `defaultName` for command `save_png_with_dialog`: command "
            "save_png_with_dialog missing required key defaultName");
}

// Both values are valid strings, so only their order decides: the later b replaces a.
TEST(DecodeString, LastDuplicateKeyCounts) {
  const shell::Body body = std::string(R"({"host":"a","host":"b"})");
  EXPECT_EQ(*shell::Arguments("propresenter_rest_get", body).string("host"), "b");
}

}  // namespace

namespace {

// The tight loop for byte arrays and the general JSON reader must agree on
// every body: the same bytes, or the same refusal.
TEST(ByteArrayFastPath, AgreesWithTheGeneralRoute) {
  // The bodies aim at places where a quick scan could differ from a full parse: leading zeros,
  // stray commas, -0 (an integer) and 1e2 (a floating point number), a repeated key, text after
  // the closing brace, and brackets or escaped quotes inside earlier members. The byte FF in
  // member a makes the whole text invalid JSON, so bytes must be refused although its own array is
  // good.
  const char* bodies[] = {
      R"({"bytes":[0,1,255]})",
      R"( { "defaultName" : "a.png" , "bytes" : [ 1 , 2 ] } )",
      R"({"bytes":[01]})",
      R"({"bytes":[256]})",
      R"({"bytes":[1,]})",
      R"({"bytes":[,1]})",
      R"({"bytes":[1 2]})",
      R"({"bytes":[-0]})",
      R"({"bytes":[1e2]})",
      R"({"bytes":[1],"bytes":"x"})",
      R"({"bytes":"x","bytes":[7]})",
      R"({"bytes":[1]}x)",
      R"({"bytes":[1])",
      R"({"a":"]","bytes":[3]})",
      R"({"a":"\"","bytes":[4]})",
      R"({"a":{"b":[1,{"c":"}"}]},"bytes":[5]})",
      "{\"a\":\"\xff\",\"bytes\":[6]}",
      R"({"bytes":[]})",
      R"({"bytes":[[1]]})",
  };
  for (const auto* text : bodies) {
    const shell::Body body = std::string(text);
    const auto fast = shell::Arguments("c", body).bytes("bytes");
    // The general route: the whole body through the JSON reader.
    const auto general = nlohmann::json::parse(std::string(text), nullptr, false);
    bool general_ok = false;
    std::vector<std::uint8_t> general_bytes;
    // Text that does not parse gives a discarded value, which is not an object, so general_ok
    // stays false. The key is checked first because reading a missing key of a const object is
    // undefined.
    if (general.is_object() && general.contains("bytes") && general["bytes"].is_array()) {
      general_ok = true;
      for (const auto& element : general["bytes"]) {
        // The type is tested before the value because get would turn a floating point 1e2 into 100
        // and let it through.
        if (!element.is_number_integer() || element.get<long>() < 0 || element.get<long>() > 255) {
          general_ok = false;
          break;
        }
        general_bytes.push_back(static_cast<std::uint8_t>(element.get<long>()));
      }
    }
    EXPECT_EQ(fast.ok(), general_ok) << text;
    // The bytes are compared only if both accept, because after a refusal general_bytes still
    // holds the elements before the bad one.
    if (fast.ok() && general_ok) {
      EXPECT_EQ(*fast, general_bytes) << text;
    }
  }
}

// The array would also pass as bytes, but string must still report an array and value must return
// it as JSON.
TEST(ByteArrayFastPath, OtherKeysStillSeeAnArray) {
  const shell::Body body = std::string(R"({"host":[1,2]})");
  const shell::Arguments arguments("propresenter_rest_get", body);
  EXPECT_EQ(arguments.string("host").error(),
            "invalid args `host` for command `propresenter_rest_get`: expected a string, found "
            "array");
  EXPECT_EQ(*arguments.value("host"), nlohmann::json({1, 2}));
}

}  // namespace

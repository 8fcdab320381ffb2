#include "src/propresenter/rest_response.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using propresenter::parse_rest_response;

const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";

struct Case {
  std::string name;
  std::string received;
  std::string value;  // the value written back as JSON, or empty when `error` is expected
  std::string error = "";
};

class ResponseParsing : public testing::TestWithParam<Case> {};

TEST_P(ResponseParsing, GivesTheBodyOrNamesTheFault) {
  const auto result = parse_rest_response(GetParam().received);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->dump(), GetParam().value);
  } else {
    ASSERT_FALSE(result.ok()) << result->dump();
    EXPECT_EQ(result.error(), GetParam().error);
  }
}

std::string nested(int levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

INSTANTIATE_TEST_SUITE_P(
    Utf8Replacement, ResponseParsing,
    testing::Values(
        Case{"LoneLeadByte", kHead + "\"a\xC3\"", "\"a\uFFFD\""},
        Case{"TruncatedSequenceIsOneReplacement", kHead + "\"\xE2\x82z\"", "\"\uFFFDz\""},
        Case{"OverlongFormsByteByByte", kHead + "\"\xC0\xAF\xE0\x80\xAF\"",
             "\"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\""},
        Case{"Surrogate", kHead + "\"\xED\xA0\x80\"", "\"\uFFFD\uFFFD\uFFFD\""},
        Case{"BeyondU10FFFF", kHead + "\"\xF4\x90\x80\x80\xF5\"",
             "\"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\""},
        Case{"ValidMultiByteKept", kHead + "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5\"",
             "\"\u00E9\u20AC\U0001F3B5\""},
        Case{"HeaderBlockDecodedToo", "HTTP/1.1 200 \xFF\r\nX: \xC3\r\n\r\n[1]", "[1]"}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Framing, ResponseParsing,
    testing::Values(Case{"Nothing", "", "", "malformed HTTP response"},
                    Case{"BareLineFeeds", "HTTP/1.1 200 OK\n\n{}", "", "malformed HTTP response"},
                    Case{"HalfTerminator", "HTTP/1.1 200 OK\r\n\r", "", "malformed HTTP response"},
                    Case{"FirstTerminatorEndsHeader", "HTTP/1.1 200 OK\r\n\r\n\"a\r\n\r\nb\"", "",
                         "parse JSON: syntax error while parsing value - invalid string: control "
                         "character U+000D (CR) must be escaped to \\u000D or \\r at line 1 "
                         "column 3"},
                    Case{"WhiteSpaceAroundValue", kHead + " \r\n\t 42 \n", "42"},
                    Case{"ScalarBody", "\r\n\r\nnull", "null"}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    JsonFaults, ResponseParsing,
    testing::Values(
        Case{"TrailingText", kHead + "{} x", "",
             "parse JSON: syntax error while parsing value - invalid literal; expected end of "
             "input at line 1 column 4"},
        Case{"PositionOnLaterLine", kHead + "{\n  \"a\": 1,\n  \"b\": ]\n}", "",
             "parse JSON: syntax error while parsing value - unexpected ']'; expected '[', '{', or "
             "a literal at line 3 column 8"},
        Case{"NumberOverflow", kHead + "[1e500]", "",
             "parse JSON: number overflow parsing '1e500' at line 1 column 6"},
        // The bytes read so far are not quoted: they may end inside a character.
        Case{"LiteralCutInsideACharacter", kHead + "tru\xE2\x82\xAC", "",
             "parse JSON: syntax error while parsing value - invalid literal at line 1 column 4"},
        Case{"Depth128", kHead + nested(128), nested(128)},
        Case{"Depth129", kHead + nested(129), "",
             "parse JSON: nesting deeper than 128 levels at line 1 column 129"},
        // Brackets inside strings do not count towards the position of the fault.
        Case{"Depth129AfterStrings", kHead + "{\"[{\\\"\":\n" + nested(128) + "}", "",
             "parse JSON: nesting deeper than 128 levels at line 2 column 128"}),
    [](const auto& info) { return info.param.name; });

}  // namespace

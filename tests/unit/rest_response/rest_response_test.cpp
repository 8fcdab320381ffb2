/*
 * Feeds complete HTTP responses, each as one string, to parse_rest_response and checks either the
 * JSON value it gives or the exact error text. A single parameterized test does the checking, and
 * the suites below supply its cases by stage: replacing bad UTF-8, finding the end of the header,
 * joining chunks, and reading the JSON. The texts are compared word for word, so a change to an
 * error message or to how a position is counted shows up here.
 */
#include "src/propresenter/rest_response.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using propresenter::parse_rest_response;

const std::string ok_head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";

// The name becomes the end of the test's name, so it must be unique within its suite and use only
// letters, digits and underscores.
struct Case {
  std::string name;
  std::string received;
  std::string value;  // the value written back as JSON, or empty when `error` is expected
  // Decides which branch the test takes: left out, the response must parse, otherwise it must fail
  // with exactly this text.
  std::string error = "";
};

class ResponseParsing : public testing::TestWithParam<Case> {};

// The value is compared in the compact form that dump writes, so white space in the body does not
// show in the expected text.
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

// For example, nested(3) is [[[]]]. It is already in compact form, so the same text can be both
// the input and the expected value.
std::string nested(int levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// A sequence that starts well but is cut short becomes one U+FFFD: E2 82 before z gives one. Bytes
// that cannot begin or continue a valid sequence are replaced one by one: E0 may not be followed
// by 80, so C0 AF E0 80 AF gives five, and ED A0 80 gives three. The byte after a broken sequence
// must survive: C3 before a quote must not swallow the quote, and C3 before the CR in the header
// must not spoil the blank line that ends it.
INSTANTIATE_TEST_SUITE_P(
    Utf8Replacement, ResponseParsing,
    testing::Values(
        Case{"LoneLeadByte", ok_head + "\"a\xC3\"", "\"a\uFFFD\""},
        Case{"TruncatedSequenceIsOneReplacement", ok_head + "\"\xE2\x82z\"", "\"\uFFFDz\""},
        Case{"OverlongFormsByteByByte", ok_head + "\"\xC0\xAF\xE0\x80\xAF\"",
             "\"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\""},
        Case{"Surrogate", ok_head + "\"\xED\xA0\x80\"", "\"\uFFFD\uFFFD\uFFFD\""},
        Case{"BeyondU10FFFF", ok_head + "\"\xF4\x90\x80\x80\xF5\"",
             "\"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\""},
        Case{"ValidMultiByteKept", ok_head + "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5\"",
             "\"\u00E9\u20AC\U0001F3B5\""},
        Case{"HeaderBlockDecodedToo", "HTTP/1.1 200 \xFF\r\nX: \xC3\r\n\r\n[1]", "[1]"}),
    [](const auto& info) { return info.param.name; });

// The header ends at the first CR LF CR LF, and bare line feeds do not count. A second one belongs
// to the body, where the JSON reader refuses the CR at column 3, after the quote and the a.
// ScalarBody has an empty header and still gives null, so no status line is required.
INSTANTIATE_TEST_SUITE_P(
    Framing, ResponseParsing,
    testing::Values(Case{"Nothing", "", "", "malformed HTTP response"},
                    Case{"BareLineFeeds", "HTTP/1.1 200 OK\n\n{}", "", "malformed HTTP response"},
                    Case{"HalfTerminator", "HTTP/1.1 200 OK\r\n\r", "", "malformed HTTP response"},
                    Case{"FirstTerminatorEndsHeader", "HTTP/1.1 200 OK\r\n\r\n\"a\r\n\r\nb\"", "",
                         "parse JSON: syntax error while parsing value - invalid string: control "
                         "character U+000D (CR) must be escaped to \\u000D or \\r at line 1 "
                         "column 3"},
                    Case{"WhiteSpaceAroundValue", ok_head + " \r\n\t 42 \n", "42"},
                    Case{"ScalarBody", "\r\n\r\nnull", "null"}),
    [](const auto& info) { return info.param.name; });

const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Each chunk is a hexadecimal size, a line end, that many bytes and another line end; size 0 ends
// the list. In HexSizesInEitherCase, a is 10 bytes and B is 11. Chunked must be the last coding:
// in SeveralFieldsMakeOneList the joined list ends with gzip, so the body is read as it stands.
// The chunks must be joined before bad UTF-8 is replaced, or C3 and A9 would be lost separately.
// Fault positions refer to the joined text, here [1, then 2,] on a second line, with the bracket
// at column 3.
INSTANTIATE_TEST_SUITE_P(
    ChunkedBodies, ResponseParsing,
    testing::Values(
        Case{"SeveralChunks",
             chunked_head + "5\r\n{\"a\":\r\n3\r\n[1,\r\n2\r\n2]\r\n1\r\n}\r\n0\r\n\r\n",
             "{\"a\":[1,2]}"},
        Case{"HexSizesInEitherCase",
             chunked_head + "a\r\n[1,2,3,4,5\r\nB\r\n,6,7,8,9,0]\r\n0\r\n\r\n",
             "[1,2,3,4,5,6,7,8,9,0]"},
        Case{"ExtensionsIgnored",
             chunked_head + "2;name=value\r\n[1\r\n1 ; a ; b=\"x;y\"\r\n]\r\n0;last\r\n\r\n",
             "[1]"},
        Case{"TrailerSkipped", chunked_head + "2\r\n{}\r\n0\r\nExpires: never\r\nX-Sum: 7\r\n\r\n",
             "{}"},
        Case{"UpperCaseNameAndValue",
             "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: CHUNKED\r\n\r\n2\r\n[]\r\n0\r\n\r\n", "[]"},
        Case{"ChunkedLastOfSeveralCodings",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\n[]\r\n0\r\n\r\n",
             "[]"},
        Case{
            "SeveralFieldsMakeOneList",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\ntransfer-encoding: gzip,\t\r\n\r\n[]",
            "[]"},
        Case{"OtherCodingLeavesTheBodyAsItIs",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n2\r\n[]\r\n0\r\n\r\n", "",
             "parse JSON: syntax error while parsing value - unexpected '['; expected end of input "
             "at line 2 column 1"},
        Case{"OnlyTheTransferEncodingFieldCounts",
             "HTTP/1.1 200 OK\r\nX-Transfer-Encoding: chunked\r\nVia: chunked\r\n\r\n[]", "[]"},
        // Sizes count the bytes as sent: a character may be split between two chunks.
        Case{"CharacterAcrossChunks", chunked_head + "2\r\n\"\xC3\r\n2\r\n\xA9\"\r\n0\r\n\r\n",
             "\"\u00E9\""},
        Case{"FaultPositionInTheJoinedBody", chunked_head + "3\r\n[1,\r\n4\r\n\n2,]\r\n0\r\n\r\n",
             "",
             "parse JSON: syntax error while parsing value - unexpected ']'; expected '[', '{', or "
             "a literal at line 2 column 3"},
        Case{"AfterTheLastChunkNothingCounts", chunked_head + "2\r\n[]\r\n0\r\n\r\n[x", "[]"}),
    [](const auto& info) { return info.param.name; });

// Every broken chunked body is refused in the same words.
Case broken(std::string name, std::string chunks) {
  // The header is well formed in these cases, so only the chunks can cause the refusal.
  return {std::move(name), chunked_head + std::move(chunks), "", "malformed HTTP response"};
}

// Seventeen f digits need 68 bits and do not fit a 64-bit size. Sixteen do fit, but adding that
// size to a position would wrap around, so it has to be compared with what is left. NoLastChunk
// carries a complete {} and is refused all the same: a body without its closing chunk counts as
// cut off.
INSTANTIATE_TEST_SUITE_P(
    BrokenChunks, ResponseParsing,
    testing::Values(broken("SizeNotHex", "g\r\n{}\r\n0\r\n\r\n"),
                    broken("SizeMissing", "\r\n{}\r\n0\r\n\r\n"),
                    broken("SizeWithPrefix", "0x2\r\n{}\r\n0\r\n\r\n"),
                    broken("SizeWithSign", "+2\r\n{}\r\n0\r\n\r\n"),
                    broken("TextAfterSize", "2 x\r\n{}\r\n0\r\n\r\n"),
                    broken("SizeBeyondAnyLength", "fffffffffffffffff\r\n{}\r\n0\r\n\r\n"),
                    broken("SizeLongerThanTheRest", "ffffffffffffffff\r\n{}\r\n0\r\n\r\n"),
                    broken("NoLineEndAfterData", "2\r\n{}0\r\n\r\n"),
                    broken("BareLineFeeds", "2\n{}\n0\n\n"), broken("CutInsideAChunk", "4\r\n{}"),
                    broken("NoLastChunk", "2\r\n{}\r\n"),
                    broken("NoEmptyLineAfterTheTrailer", "2\r\n{}\r\n0\r\nX-Sum: 7\r\n"),
                    broken("NothingAfterTheHeader", "")),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    JsonFaults, ResponseParsing,
    testing::Values(
        Case{"TrailingText", ok_head + "{} x", "",
             "parse JSON: syntax error while parsing value - invalid literal; expected end of "
             "input at line 1 column 4"},
        Case{"PositionOnLaterLine", ok_head + "{\n  \"a\": 1,\n  \"b\": ]\n}", "",
             "parse JSON: syntax error while parsing value - unexpected ']'; expected '[', '{', or "
             "a literal at line 3 column 8"},
        Case{"NumberOverflow", ok_head + "[1e500]", "",
             "parse JSON: number overflow parsing '1e500' at line 1 column 6"},
        // The bytes read so far are not quoted: they may end inside a character.
        Case{"LiteralCutInsideACharacter", ok_head + "tru\xE2\x82\xAC", "",
             "parse JSON: syntax error while parsing value - invalid literal at line 1 column 4"},
        Case{"Depth128", ok_head + nested(128), nested(128)},
        Case{"Depth129", ok_head + nested(129), "",
             "parse JSON: nesting deeper than 128 levels at line 1 column 129"},
        // Brackets inside strings do not count towards the position of the fault.
        Case{"Depth129AfterStrings", ok_head + "{\"[{\\\"\":\n" + nested(128) + "}", "",
             "parse JSON: nesting deeper than 128 levels at line 2 column 128"}),
    [](const auto& info) { return info.param.name; });

}  // namespace

/*
 * Checks that one text message decodes to no event, a slide or a status, and how slide texts are
 * looked up and serialised. A table of named cases drives the decoder test: each pairs raw message
 * text with an outcome built by one of three small helpers, and the test body switches on the
 * outcome's kind to choose what to compare. Separate tests cover the item lookup and the JSON form
 * of a slide.
 */
#include "src/propresenter/stage_messages.h"

#include <gtest/gtest.h>

namespace propresenter {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// What a message should turn into: no event, a slide, or a status.
struct Expected {
  enum { nothing, slide, status } kind;
  std::string first;                  // current text, or the status
  // Has to be set for a slide, because the test dereferences it there. For a status, nothing means
  // that the event must carry no message, which is not the same as an empty one.
  std::optional<std::string> second;  // next text, or the status message
};

Expected none() {
  return {Expected::nothing, "", std::nullopt};
}
Expected slide(std::string current, std::string next) {
  return {Expected::slide, std::move(current), std::move(next)};
}
// With the message left out, as in status("authed"), the case passes only if the event's message
// is absent.
Expected status(std::string status, std::optional<std::string> message = std::nullopt) {
  return {Expected::status, std::move(status), std::move(message)};
}

struct MessageCase {
  std::string name;
  std::string text;
  Expected expected;
};

class DecodeStageMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(DecodeStageMessage, YieldsTheExpectedEvent) {
  const auto& [name, text, expected] = GetParam();
  auto event = decode_stage_message(text);
  switch (expected.kind) {
    case Expected::nothing:
      EXPECT_FALSE(event.has_value());
      break;
    case Expected::slide: {
      ASSERT_TRUE(event.has_value());
      // get_if gives null when the event holds another alternative, so the assertion after it must
      // end the test before the pointer is read.
      auto* slide = std::get_if<SlideEvent>(&*event);
      ASSERT_NE(slide, nullptr);
      EXPECT_EQ(slide->current, expected.first);
      EXPECT_EQ(slide->next, *expected.second);
      break;
    }
    case Expected::status: {
      ASSERT_TRUE(event.has_value());
      auto* status = std::get_if<StatusEvent>(&*event);
      ASSERT_NE(status, nullptr);
      EXPECT_EQ(status->status, expected.first);
      // Compares the optionals themselves, so an absent message and an empty string count as
      // different.
      EXPECT_EQ(status->message, expected.second);
      break;
    }
  }
}

// Items match by exact, case-sensitive name, and the first match settles the text: a cs item
// without txt gives "" even when a later one has text. An fv message needs an array in ary, but an
// empty array still gives a slide. When a key is repeated in an object, the last one counts. An
// ath of true or integer 1 is accepted, while 1.0 and 1e0 parse as floating point and are refused.
// A refusal repeats err if it is a string, even an empty one, and otherwise says "auth failed".
INSTANTIATE_TEST_SUITE_P(
    Messages, DecodeStageMessage,
    ::testing::Values(
        MessageCase{"SlideWithBothTexts",
                    R"({"acn":"fv","ary":[{"acn":"cs","txt":"Now"},{"acn":"ns","txt":"Then"}]})",
                    slide("Now", "Then")},
        MessageCase{"ItemsInAnyOrderAmongOthers",
                    R"({"acn":"fv","ary":[{"acn":"sys","txt":"9:00"},{"acn":"ns","txt":"B"},
                        {"acn":"csn","txt":"x"},{"acn":"cs","txt":"A"}]})",
                    slide("A", "B")},
        MessageCase{"NoNextItem", R"({"acn":"fv","ary":[{"acn":"cs","txt":"Only"}]})",
                    slide("Only", "")},
        MessageCase{"EmptyArray", R"({"acn":"fv","ary":[]})", slide("", "")},
        MessageCase{"FirstMatchDecidesEvenWithoutText",
                    R"({"acn":"fv","ary":[{"acn":"cs"},{"acn":"cs","txt":"late"}]})",
                    slide("", "")},
        MessageCase{"NonStringTextIsEmpty",
                    R"({"acn":"fv","ary":[{"acn":"cs","txt":5},{"acn":"ns","txt":null}]})",
                    slide("", "")},
        MessageCase{"LongerOrShorterNamesDoNotMatch",
                    R"({"acn":"fv","ary":[{"acn":"csn","txt":"a"},{"acn":"c","txt":"b"},
                        {"acn":"CS","txt":"c"},{"acn":"cs","txt":"d"}]})",
                    slide("d", "")},
        MessageCase{
            "NonObjectItemsAreSkipped",
            R"({"acn":"fv","ary":[1,"cs",null,[{"acn":"cs"}],{"acn":7},{"acn":"cs","txt":"x"}]})",
            slide("x", "")},
        MessageCase{"LastRepeatedKeyCounts",
                    R"({"acn":"ath","acn":"fv","ary":{},"ary":[{"acn":"cs","txt":"x","txt":"y"}]})",
                    slide("y", "")},
        MessageCase{"InvalidUtf8BecomesReplacementCharacter",
                    "{\"acn\":\"fv\",\"ary\":[{\"acn\":\"cs\",\"txt\":\"a\xff"
                    "b\"}]}",
                    slide("a\xEF\xBF\xBD"
                          "b",
                          "")},
        MessageCase{"TrailingWhiteSpaceIsAllowed", "{\"acn\":\"fv\",\"ary\":[]} \n\t",
                    slide("", "")},
        MessageCase{"MissingArray", R"({"acn":"fv"})", none()},
        MessageCase{"ArrayIsAnObject", R"({"acn":"fv","ary":{"acn":"cs","txt":"x"}})", none()},
        MessageCase{"AuthAcceptedWithTrue", R"({"acn":"ath","ath":true,"err":""})",
                    status("authed")},
        MessageCase{"AuthAcceptedWithIntegerOne", R"({"acn":"ath","ath":1})", status("authed")},
        MessageCase{"AuthRefusedWithOnePointZero", R"({"acn":"ath","ath":1.0,"err":"no"})",
                    status("error", "no")},
        MessageCase{"AuthRefusedWithExponentOne", R"({"acn":"ath","ath":1e0})",
                    status("error", "auth failed")},
        MessageCase{"AuthRefusedWithOtherNumber", R"({"acn":"ath","ath":2,"err":"x"})",
                    status("error", "x")},
        MessageCase{"AuthRefusedWithStringTrue", R"({"acn":"ath","ath":"true"})",
                    status("error", "auth failed")},
        MessageCase{"AuthRefusedKeepsPeerText",
                    R"({"acn":"ath","ath":false,"err":"Invalid Password"})",
                    status("error", "Invalid Password")},
        MessageCase{"AuthRefusedWithoutText", R"({"acn":"ath","ath":false})",
                    status("error", "auth failed")},
        MessageCase{"AuthRefusedWithEmptyText", R"({"acn":"ath","ath":false,"err":""})",
                    status("error", "")},
        MessageCase{"AuthRefusedWithNonStringText", R"({"acn":"ath","ath":null,"err":42})",
                    status("error", "auth failed")},
        MessageCase{"AuthWithoutVerdictIsRefused", R"({"acn":"ath","err":"why"})",
                    status("error", "why")},
        MessageCase{"NotJson", "hello", none()},
        MessageCase{"TwoValues", R"({"acn":"fv","ary":[]} {})", none()},
        MessageCase{"Array", R"([{"acn":"fv","ary":[]}])", none()},
        MessageCase{"KindIsANumber", R"({"acn":1,"ary":[]})", none()},
        MessageCase{"NoKind", R"({"ary":[]})", none()},
        MessageCase{"KindComparedWithCase", R"({"acn":"FV","ary":[]})", none()},
        MessageCase{"OtherKind", R"({"acn":"msg","txt":"hi"})", none()}),
    [](const auto& info) { return info.param.name; });

TEST(FindTxt, FirstExactMatchDecides) {
  // Two cs items with different texts show that the search stops at the first, and the ns item
  // before them shows that it passes over other names.
  auto ary = json::parse(
      R"([{"acn":"ns","txt":"n"},{"acn":"cs","txt":"first"},{"acn":"cs","txt":"second"}])");
  EXPECT_EQ(find_txt(ary, "cs"), "first");
  EXPECT_EQ(find_txt(ary, "ns"), "n");
  // A name that is not there gives the same empty string as an empty array, not a fault.
  EXPECT_EQ(find_txt(ary, "sys"), "");
  EXPECT_EQ(find_txt(json::array(), "cs"), "");
}

TEST(SlideEvent, SerialisesCurrentThenNext) {
  EXPECT_EQ(ordered_json(SlideEvent{"b", "a"}).dump(), R"({"current":"b","next":"a"})");
  // Empty texts are still written out, so both keys are present even for a default slide.
  EXPECT_EQ(ordered_json(SlideEvent{}).dump(), R"({"current":"","next":""})");
}

}  // namespace
}  // namespace propresenter

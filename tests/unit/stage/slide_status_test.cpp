/*
 * Checks how streamed bytes become slide events: add gathers bytes, take hands out each update
 * once a blank line has ended it, and the decoder turns one update's JSON into a slide or a fault.
 * A shared helper drains the splitter after each step, so the tests see exactly when an update
 * became complete.
 */
#include "src/propresenter/slide_status.h"

#include <gtest/gtest.h>

#include <vector>

namespace propresenter {
namespace {

std::vector<std::string> all_updates(SlideStatusUpdates& updates) {
  std::vector<std::string> taken;
  while (auto update = updates.take())
    taken.push_back(*update);
  return taken;
}

TEST(SlideStatusUpdates, BlankUpdatesArePassedOverAndAnUnendedLastOneCountsAtTheEnd) {
  SlideStatusUpdates updates(100);
  ASSERT_TRUE(updates.add("\r\n\r\n{\"a\":1}\r\n\r\n \r\n\r\n{\"b\""));
  EXPECT_EQ(all_updates(updates), std::vector<std::string>{"{\"a\":1}"});
  ASSERT_TRUE(updates.add(":2}"));
  EXPECT_EQ(all_updates(updates), std::vector<std::string>{});
  updates.finish();
  // The tail {"b":2} came in two pieces with no CR LF CR LF after it, so only finish lets take
  // return it.
  EXPECT_EQ(all_updates(updates), std::vector<std::string>{"{\"b\":2}"});
}

TEST(SlideStatusUpdates, AnUpdateLongerThanTheCapIsRefusedWhetherOrNotItsEndHasCome) {
  const std::string at_cap(10, 'x');
  {
    // Its end comes a byte at a time.
    SlideStatusUpdates updates(10);
    // Ten bytes and the four-byte end make 14 adds against a cap of 10, so the bytes of a
    // half-arrived end must not count as content.
    for (char byte : at_cap + "\r\n\r\n")
      EXPECT_TRUE(updates.add(std::string(1, byte)));
    EXPECT_EQ(all_updates(updates), std::vector<std::string>{at_cap});
  }
  for (const std::string& over : {at_cap + "x", at_cap + "x\r\n\r\n"}) {
    SlideStatusUpdates updates(10);
    EXPECT_FALSE(updates.add(over)) << over;
  }
}

TEST(DecodeSlideStatus, TextsAndFaults) {
  const struct {
    std::string update;
    std::optional<SlideEvent> slide;  // nothing: a fault
  } cases[] = {
      {R"({"current":{"text":"a"},"next":{"text":"b"}})", SlideEvent{"a", "b"}},
      {R"({"current":{"text":"a","notes":"n","uuid":"u"}})", SlideEvent{"a", ""}},
      {R"({"current":null,"next":{"text":7}})", SlideEvent{"", ""}},
      {R"({"current":"a","next":[]})", SlideEvent{"", ""}},
      {R"({})", SlideEvent{"", ""}},
      {R"([{"current":{"text":"a"}}])", std::nullopt},
      {R"({"current":)", std::nullopt},
      {"\"text\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.update);
    const auto decoded = decode_slide_status(c.update);
    ASSERT_EQ(decoded.ok(), c.slide.has_value());
    if (decoded) {
      EXPECT_EQ(*decoded, *c.slide);
    }
  }
  // The text is 11 characters long, so the parser meets the end of input at column 12.
  EXPECT_EQ(decode_slide_status("{\"current\":").error(),
            "parse JSON: syntax error while parsing value - unexpected end of input; expected "
            "'[', '{', or a literal at line 1 column 12");
}

}  // namespace
}  // namespace propresenter

// Base64 as pages write bytes: the standard alphabet, padded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/commands/base64.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Four characters carry three bytes and padding shortens the last group: AQL/iQ== is 1, 2, 255 and
// then 137.
TEST(Base64, DecodesStandardPaddedText) {
  const struct {
    std::string text;
    Bytes bytes;
  } cases[] = {
      {"", {}},
      {"AQL/", {1, 2, 255}},
      {"AQL/iQ==", {1, 2, 255, 137}},
      {"iYk=", {137, 137}},
      {"iVBORw==", {137, 80, 78, 71}},
      {"+/+/", {251, 255, 191}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shell::decode_base64(c.text), c.bytes);
  }
}

// Refused are lengths not divisible by four, padding before a letter or three deep, the - and _
// alphabet, and line breaks.
TEST(Base64, RefusesEverythingElse) {
  for (const std::string text :
       {"AAA", "AA=A", "A===", "AA-_", "!!!!", "AQL/w=", "AA\nA", "=AAA"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(shell::decode_base64(text));
  }
}

}  // namespace

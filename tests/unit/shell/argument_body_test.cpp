// The byte-array loop reads four characters at a time and the nesting check
// skips eight at a time: every element and every bracket they can meet, at
// every position within those, must be read as one character at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/commands/argument_body.h"

namespace {

// The JSON reader's answer: the bytes of an array of integers 0 to 255.
std::optional<std::vector<std::uint8_t>> general_route(const std::string& text) {
  const auto value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_array())
    return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (const auto& element : value) {
    if (!element.is_number_integer() || element.get<long>() < 0 || element.get<long>() > 255)
      return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(element.get<long>()));
  }
  return bytes;
}

TEST(ByteArrayLoop, ReadsEveryElementAtEveryOffset) {
  std::vector<std::string> elements = {"-0", "-1",  "00",   "01",   "007",   "1.0", "1e2", "2 5",
                                       "+1", "0x1", "1000", "2550", "\"1\"", "",    "\xff"};
  for (int value = 0; value <= 1000; ++value)
    elements.push_back(std::to_string(value));
  for (const auto& element : elements) {
    for (const std::string before : {"", " ", "  ", "0,"}) {
      for (const std::string after : {"", " ", ",7", ",1,22,133"}) {
        const auto text = "[" + before + element + after + "]";
        SCOPED_TRACE(text);
        EXPECT_EQ(shell::decode_byte_array(text), general_route(text));
      }
    }
  }
}

// Brackets outside strings, counted one character at a time.
int deepest(const std::string& text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (in_string) {
      if (text[at] == '\\')
        ++at;
      else if (text[at] == '"')
        in_string = false;
    } else if (text[at] == '"') {
      in_string = true;
    } else if (text[at] == '[' || text[at] == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (text[at] == ']' || text[at] == '}') {
      --depth;
    }
  }
  return deepest;
}

TEST(NestingCheck, FindsEveryBracketAtEveryOffset) {
  const std::string parts[] = {"[", "{", "]", "}", "\"[{\"", "\"\\\"[\"", "{\"a\":", "1,2,3,"};
  for (std::size_t padding = 0; padding < 9; ++padding) {
    for (const auto& first : parts) {
      for (const auto& second : parts) {
        const auto text = "[" + std::string(padding, '7') + first + "8,9" + second + "[" +
                          std::string(padding, ' ') + "]";
        SCOPED_TRACE(text);
        for (int levels = 0; levels < 5; ++levels)
          EXPECT_EQ(shell::nested_deeper_than(text, levels), deepest(text) > levels);
      }
    }
  }
}

}  // namespace

#pragma once
// The slides the simulator shows and the two ways it describes them: the
// stage-display "fv" message and the REST slide status.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stage_sim {

class Deck {
 public:
  explicit Deck(std::vector<std::string> slides);

  const std::string& current() const;
  // The slide after the current one; empty on the last slide.
  std::string next() const;
  // Moves to the next slide, back to the first after the last.
  void advance();

 private:
  std::vector<std::string> slides_;
  std::size_t position_ = 0;
};

std::vector<std::string> default_slides();

// Reads a text file holding one slide per paragraph (paragraphs are separated
// by blank lines). Nothing when the file cannot be read or holds no slide.
std::optional<std::vector<std::string>> load_slides(const std::string& path);

// Splits text into paragraphs: runs of lines separated by blank lines.
std::vector<std::string> split_paragraphs(std::string_view text);

// {"acn":"fv","ary":[cs, ns, csn, nsn, sys]} for the deck at this moment.
std::string stage_frame(const Deck& deck, std::string_view clock);
// The same message with the given current and next texts.
std::string stage_frame(std::string_view current, std::string_view next, std::string_view clock);

// {"current":{"text":...,"notes":"","uuid":...},"next":{...}} as the official API answers
// GET /v1/status/slide; the uuid is made from the text.
std::string slide_status(const Deck& deck);
// The same with the given current and next texts.
std::string slide_status(std::string_view current, std::string_view next);

}  // namespace stage_sim

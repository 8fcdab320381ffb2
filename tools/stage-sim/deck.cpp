/*
 * Turns a text file or the built-in texts into a list of slides, keeps a position in that list,
 * and renders the current and next texts as JSON for both outputs. load_slides passes the file
 * through split_paragraphs and refuses an empty result, so its decks hold at least one slide,
 * which current() and advance() rely on.
 */
#include "deck.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

namespace stage_sim {

using nlohmann::ordered_json;

Deck::Deck(std::vector<std::string> slides) : slides_(std::move(slides)) {}

const std::string& Deck::current() const {
  return slides_[position_];
}

std::string Deck::next() const {
  return position_ + 1 < slides_.size() ? slides_[position_ + 1] : std::string();
}

void Deck::advance() {
  // With four slides, position 3 becomes (3 + 1) % 4 = 0, while next() at position 3 is empty
  // rather than the first slide.
  position_ = (position_ + 1) % slides_.size();
}

std::vector<std::string> default_slides() {
  return {
      "Welcome\nPlease find a seat",
      "Morning light is breaking\nOver every hill",
      "Sing it loud together\nLet the rafters ring",
      "Thank you for coming\nSee you next week",
  };
}

std::vector<std::string> split_paragraphs(std::string_view text) {
  std::vector<std::string> paragraphs;
  std::string paragraph;
  auto finish = [&] {
    if (!paragraph.empty())
      paragraphs.push_back(std::move(paragraph));
    // A moved-from string has no specified value, so it is cleared before the next paragraph.
    paragraph.clear();
  };
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The file is read in binary mode, so lines ending in CR LF still carry their CR here.
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      finish();
      continue;
    }
    if (!paragraph.empty())
      paragraph += '\n';
    paragraph += line;
  }
  finish();
  return paragraphs;
}

std::optional<std::vector<std::string>> load_slides(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  std::stringstream content;
  content << file.rdbuf();
  auto slides = split_paragraphs(content.str());
  if (slides.empty())
    return std::nullopt;
  return slides;
}

std::string stage_frame(const Deck& deck, std::string_view clock) {
  return stage_frame(deck.current(), deck.next(), clock);
}

std::string stage_frame(std::string_view current, std::string_view next, std::string_view clock) {
  auto item = [](std::string_view acn, std::string_view txt) {
    return ordered_json{{"acn", acn}, {"txt", txt}};
  };
  ordered_json frame{
      {"acn", "fv"},
      {"ary", ordered_json::array({item("cs", current), item("ns", next), item("csn", ""),
                                   item("nsn", ""), item("sys", clock)})}};
  // Bytes that are not valid UTF-8 are replaced instead of making dump() throw.
  return frame.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string slide_status(const Deck& deck) {
  return slide_status(deck.current(), deck.next());
}

std::string slide_status(std::string_view current, std::string_view next) {
  auto slide = [](std::string_view text) {
    char uuid[37];
    // Keeps 48 bits of the hash, exactly the 12 hex digits after the 24-character prefix; with the
    // ending NUL that fills the 37 bytes. Equal texts share a uuid within a run.
    std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012zx",
                  static_cast<std::size_t>(std::hash<std::string_view>()(text) & 0xFFFFFFFFFFFF));
    return ordered_json{{"text", text}, {"notes", ""}, {"uuid", uuid}};
  };
  ordered_json status{{"current", slide(current)}, {"next", slide(next)}};
  return status.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace stage_sim

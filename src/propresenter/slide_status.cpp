/*
 * Splits a received byte stream into slide status updates and turns one update into slide texts.
 * Bytes gather in a pending string; finished updates move to a queue that take() empties oldest
 * first. Decoding works on one such update and touches none of that state.
 */
#include "src/propresenter/slide_status.h"

#include "src/propresenter/json_value.h"

namespace propresenter {
namespace {

constexpr std::string_view update_end = "\r\n\r\n";

bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string text_of(const nlohmann::json& status, const char* slide) {
  const auto found = status.find(slide);
  if (found == status.end() || !found->is_object())
    return {};
  const auto text = found->find("text");
  return text != found->end() && text->is_string() ? text->get<std::string>() : std::string();
}

}  // namespace

bool SlideStatusUpdates::add(std::string_view bytes) {
  // Where the end of the pending update may start: it can straddle two pieces.
  const std::size_t from =
      pending_.size() < update_end.size() ? 0 : pending_.size() - update_end.size() + 1;
  pending_.append(bytes);
  // With "{}\r\n\r" pending, `from` is 2, so a following "\n" completes the end found at 2. Later
  // searches start at 0 because the erase moved unsearched bytes to the front.
  for (auto end = pending_.find(update_end, from); end != std::string::npos;
       end = pending_.find(update_end)) {
    if (end > cap_)
      return false;
    if (!blank(std::string_view(pending_).substr(0, end)))
      ready_.push_back(pending_.substr(0, end));
    pending_.erase(0, end + update_end.size());
  }
  // The update's end may have begun: those bytes are not the update's.
  std::size_t end_begun = update_end.size() - 1;
  // Ten pending bytes ending in "\r\n" give end_begun 2, so 8 count against the cap.
  while (end_begun > 0 && !std::string_view(pending_).ends_with(update_end.substr(0, end_begun)))
    --end_begun;
  return pending_.size() - end_begun <= cap_;
}

// If pending_ holds only CR and LF, npos + 1 wraps to 0 and all of it is erased.
void SlideStatusUpdates::finish() {
  // Without the first bytes of an end that never came.
  pending_.erase(pending_.find_last_not_of("\r\n") + 1);
  if (!blank(pending_))
    ready_.push_back(std::move(pending_));
  // A moved-from string has unspecified contents, so it is emptied explicitly.
  pending_.clear();
}

std::optional<std::string> SlideStatusUpdates::take() {
  if (ready_.empty())
    return std::nullopt;
  auto update = std::move(ready_.front());
  ready_.pop_front();
  return update;
}

shell::Result<SlideEvent> decode_slide_status(std::string_view update) {
  auto status = parse_json_value(update);
  if (!status)
    return shell::fail(std::move(status).error());
  if (!status->is_object())
    return shell::fail("the slide status is not a JSON object");
  return SlideEvent{text_of(*status, "current"), text_of(*status, "next")};
}

}  // namespace propresenter

#pragma once
// The official network API's slide status stream (GET /v1/status/slide?chunked=true): once the
// HTTP chunking is undone, each update is one JSON text followed by CR LF CR LF, wherever the HTTP
// chunks happen to cut it, and holds {"current": {"text", ...}, "next": {"text", ...}}.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "shell/commands/result.h"
#include "src/propresenter/slide_event.h"

namespace propresenter {

// Cuts the received body into updates and bounds each one.
class SlideStatusUpdates {
 public:
  explicit SlideStatusUpdates(std::size_t cap) : cap_(cap) {}

  // Takes body bytes as they come. False when an update is longer than the cap.
  bool add(std::string_view bytes);
  // After the stream ended: an update that the peer did not end with CR LF CR LF still counts.
  void finish();
  // The next whole update, without its CR LF CR LF; blank ones are passed over.
  std::optional<std::string> take();

 private:
  std::size_t cap_;
  std::string pending_;  // the start of an update whose end has not come yet
  std::deque<std::string> ready_;
};

// The slide texts of one update. A "current" or "next" that is null, missing or not an object, or
// whose "text" is not a string, has no text (ProPresenter sends null for a slide without one).
// Errors: "parse JSON: …" for text that is not JSON, "the slide status is not a JSON object".
shell::Result<SlideEvent> decode_slide_status(std::string_view update);

}  // namespace propresenter

#pragma once
// The slide texts as the page gets them, from either link.

#include <nlohmann/json.hpp>
#include <string>

namespace shell {
class App;
}

namespace propresenter {

// Payload of "propresenter:slide": {"current": ..., "next": ...}.
struct SlideEvent {
  std::string current;  // empty when the peer names no current slide
  std::string next;     // empty when the peer names no next slide

  bool operator==(const SlideEvent&) const = default;
};

void to_json(nlohmann::ordered_json& json, const SlideEvent& event);

// Emits "propresenter:slide" to every page, as a state of the link that `app` is the handle of
// (a page that lags gets its latest); a failed emission is dropped.
void emit_slide(const shell::App& app, const SlideEvent& slide);

}  // namespace propresenter

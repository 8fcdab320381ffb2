#pragma once
// Decoding of the stage display's JSON text messages: slide updates become
// "propresenter:slide" events, authentication replies become status events,
// everything else is ignored.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/propresenter/slide_event.h"
#include "src/propresenter/status.h"

namespace shell {
class App;
}

namespace propresenter {

// What one message means for the page.
using StageEvent = std::variant<SlideEvent, StatusEvent>;

// Nothing for a message that is not JSON, not an object, or of a kind the
// link does not use. Bytes that are not valid UTF-8 are read as U+FFFD.
std::optional<StageEvent> decode_stage_message(std::string_view text);

// The authentication request, {"acn":"ath","ptl":610,"pwd":...} with no white space.
std::string authentication_request(const std::string& password);

// Emits the event that `text` stands for, if any.
void handle_message(std::string_view text, const shell::App& app);

// The "txt" of the first item of `ary` whose "acn" is exactly `name`; empty
// when there is no such item or its "txt" is not a string.
std::string find_txt(const nlohmann::json& ary, std::string_view name);

}  // namespace propresenter

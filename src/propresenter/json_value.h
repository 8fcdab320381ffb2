#pragma once
// One JSON value read from text that a peer sent, as both links read ProPresenter's answers.

#include <nlohmann/json.hpp>
#include <string_view>

#include "shell/commands/result.h"

namespace propresenter {

// Decodes `text` as UTF-8 (each invalid sequence becomes U+FFFD) and parses it as exactly one JSON
// value nested at most 128 levels deep. The error is "parse JSON: {description} at line L column
// C" (a position in `text`).
shell::Result<nlohmann::json> parse_json_value(std::string_view text);

}  // namespace propresenter

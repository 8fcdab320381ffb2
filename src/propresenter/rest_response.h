#pragma once
// Turns the bytes of one HTTP response from ProPresenter's REST interface into the JSON value of
// its body. The status line and the header fields are not interpreted.

#include <nlohmann/json.hpp>
#include <string_view>

#include "shell/result.h"

namespace propresenter {

// Decodes the bytes as UTF-8 (each invalid sequence becomes U+FFFD), takes everything after the
// first CR LF CR LF as the body and parses it as exactly one JSON value nested at most 128 levels
// deep. Errors: "malformed HTTP response", or "parse JSON: {description} at line L column C".
shell::Result<nlohmann::json> parse_rest_response(std::string_view received);

}  // namespace propresenter

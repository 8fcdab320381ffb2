#pragma once
// Turns the bytes of one HTTP response from ProPresenter's REST interface into the JSON value of
// its body. Of the header only the transfer coding is looked at (see http_body.h).

#include <nlohmann/json.hpp>
#include <string_view>

#include "shell/commands/result.h"

namespace propresenter {

// Takes the body as http_body does, decodes it as UTF-8 (each invalid sequence becomes U+FFFD)
// and parses it as exactly one JSON value nested at most 128 levels deep. Errors: "malformed HTTP
// response", or "parse JSON: {description} at line L column C" (a position in the body).
shell::Result<nlohmann::json> parse_rest_response(std::string_view received);

}  // namespace propresenter

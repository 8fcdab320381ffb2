#pragma once
// Parsing a command's argument body. Arrays of integers 0 to 255 (image bytes,
// often millions of them) are read by a tight loop straight into a binary
// value instead of one JSON node per element; everything else, and any text
// that loop does not take, goes through the general JSON reader, so both
// routes give the same values and the same refusals.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/commands/byte_array.h"

namespace shell {

// The body as JSON; a discarded value when it is not valid JSON. In a
// top-level object, members that are arrays of integers 0 to 255 come back as
// binary values.
nlohmann::json parse_argument_body(std::string_view text);

// Whether brackets in `text`, outside its strings, nest deeper than `levels`.
bool nested_deeper_than(std::string_view text, int levels);

}  // namespace shell

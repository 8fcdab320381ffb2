#pragma once
// What the fuzz targets share: stopping at a finding, and the JSON writer's view of UTF-8.

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void fault(std::string_view what) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

// Whether the JSON writer takes the text as it is (it refuses invalid UTF-8).
inline bool valid_utf8(std::string_view text) {
  try {
    (void)nlohmann::json(std::string(text)).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

}  // namespace fuzz

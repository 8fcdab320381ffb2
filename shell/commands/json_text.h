#pragma once
// JSON text for the page. Strings that are not valid UTF-8 get U+FFFD rather
// than failing the whole answer or event.

#include <string>

#include <nlohmann/json.hpp>

namespace shell {

template <class Json>
std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace shell

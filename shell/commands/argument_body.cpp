#include "shell/commands/argument_body.h"

#include <cstring>

#include "shell/commands/json_input.h"

namespace shell {
namespace {

// The end of the JSON string that starts at `at` (just past its closing quote).
std::optional<std::size_t> string_end(std::string_view text, std::size_t at) {
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return std::nullopt;
}

// The end of the value that starts at `at`, found by matching brackets outside
// strings. The value itself is checked later by the JSON reader.
std::optional<std::size_t> value_end(std::string_view text, std::size_t at) {
  int depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      const auto end = string_end(text, at);
      if (!end)
        return std::nullopt;
      at = *end;
    } else if (c == '[' || c == '{') {
      ++depth;
      ++at;
    } else if (c == ']' || c == '}') {
      if (depth == 0)
        return at;
      --depth;
      ++at;
    } else if (c == ',' && depth == 0) {
      return at;
    } else {
      ++at;
    }
    if (depth == 0 && (c == '"' || c == ']' || c == '}'))
      return at;
  }
  return depth == 0 ? std::optional(at) : std::nullopt;
}

// The top-level object, member by member; nothing when anything is unusual,
// and the caller then takes the general route.
std::optional<nlohmann::json> scan_object(std::string_view text) {
  std::size_t at = 0;
  skip_json_space(text, at);
  if (at == text.size() || text[at] != '{')
    return std::nullopt;
  ++at;
  auto object = nlohmann::json::object();
  skip_json_space(text, at);
  if (at < text.size() && text[at] == '}') {
    ++at;
  } else {
    while (true) {
      skip_json_space(text, at);
      if (at == text.size() || text[at] != '"')
        return std::nullopt;
      const auto key_end = string_end(text, at);
      if (!key_end)
        return std::nullopt;
      auto key = nlohmann::json::parse(text.substr(at, *key_end - at), nullptr, false);
      if (!key.is_string())
        return std::nullopt;
      at = *key_end;
      skip_json_space(text, at);
      if (at == text.size() || text[at] != ':')
        return std::nullopt;
      ++at;
      skip_json_space(text, at);
      // A byte array is read in one pass; anything else is measured, then read.
      if (auto bytes = byte_array_at(text, at)) {
        object[key.get<std::string>()] = nlohmann::json::binary(std::move(*bytes));
      } else {
        const auto end = value_end(text, at);
        if (!end)
          return std::nullopt;
        auto value = nlohmann::json::parse(text.substr(at, *end - at), nullptr, false);
        if (value.is_discarded())
          return std::nullopt;
        object[key.get<std::string>()] = std::move(value);
        at = *end;
      }
      skip_json_space(text, at);
      if (at == text.size())
        return std::nullopt;
      if (text[at] == '}') {
        ++at;
        break;
      }
      if (text[at] != ',')
        return std::nullopt;
      ++at;
    }
  }
  skip_json_space(text, at);
  if (at != text.size())
    return std::nullopt;
  return object;
}

}  // namespace

// Whether any of eight characters is a quote or a bracket. Or-ing 0x20 turns
// '[' and ']' into '{' and '}' and no other character into either.
bool any_quote_or_bracket(const char* at) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  const auto has_zero_byte = [](std::uint64_t x) { return ((x - ones) & ~x & (ones * 0x80)) != 0; };
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  const std::uint64_t folded = word | (ones * 0x20);
  return has_zero_byte(folded ^ (ones * '{')) || has_zero_byte(folded ^ (ones * '}')) ||
         has_zero_byte(word ^ (ones * '"'));
}

bool nested_deeper_than(std::string_view text, int levels) {
  int depth = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Image bytes are long runs of digits and commas: pass them by eights.
    while (at + 8 <= text.size() && !any_quote_or_bracket(text.data() + at))
      at += 8;
    if (at == text.size())
      break;
    const char c = text[at];
    if (c == '"') {
      const auto end = string_end(text, at);
      if (!end)
        return false;
      at = *end - 1;
    } else if (c == '[' || c == '{') {
      if (++depth > levels)
        return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

nlohmann::json parse_argument_body(std::string_view text) {
  if (first_nul(text) != std::string_view::npos)
    return nlohmann::json(nlohmann::json::value_t::discarded);
  if (auto object = scan_object(text))
    return std::move(*object);
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace shell

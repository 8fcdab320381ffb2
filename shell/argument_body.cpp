#include "shell/argument_body.h"

namespace shell {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void skip_space(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_space(text[at]))
    ++at;
}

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
  skip_space(text, at);
  if (at == text.size() || text[at] != '{')
    return std::nullopt;
  ++at;
  auto object = nlohmann::json::object();
  skip_space(text, at);
  if (at < text.size() && text[at] == '}') {
    ++at;
  } else {
    while (true) {
      skip_space(text, at);
      if (at == text.size() || text[at] != '"')
        return std::nullopt;
      const auto key_end = string_end(text, at);
      if (!key_end)
        return std::nullopt;
      auto key = nlohmann::json::parse(text.substr(at, *key_end - at), nullptr, false);
      if (!key.is_string())
        return std::nullopt;
      at = *key_end;
      skip_space(text, at);
      if (at == text.size() || text[at] != ':')
        return std::nullopt;
      ++at;
      skip_space(text, at);
      const auto end = value_end(text, at);
      if (!end)
        return std::nullopt;
      const auto value_text = text.substr(at, *end - at);
      if (auto bytes = decode_byte_array(value_text)) {
        object[key.get<std::string>()] = nlohmann::json::binary(std::move(*bytes));
      } else {
        auto value = nlohmann::json::parse(value_text, nullptr, false);
        if (value.is_discarded())
          return std::nullopt;
        object[key.get<std::string>()] = std::move(value);
      }
      at = *end;
      skip_space(text, at);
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
  skip_space(text, at);
  if (at != text.size())
    return std::nullopt;
  return object;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_byte_array(std::string_view text) {
  const char* at = text.data();
  const char* const end = at + text.size();
  const auto skip = [&] {
    while (at < end && is_space(*at))
      ++at;
  };
  skip();
  if (at == end || *at != '[')
    return std::nullopt;
  ++at;
  std::vector<std::uint8_t> bytes;
  // A byte takes at least two characters ("0,"), which bounds the count.
  bytes.reserve(static_cast<std::size_t>(end - at) / 2 + 1);
  skip();
  if (at < end && *at == ']') {
    ++at;
  } else {
    while (true) {
      skip();
      if (at == end || *at < '0' || *at > '9')
        return std::nullopt;
      unsigned value = static_cast<unsigned>(*at++ - '0');
      if (value == 0) {
        // JSON has no leading zeros.
        if (at < end && *at >= '0' && *at <= '9')
          return std::nullopt;
      } else {
        for (int digits = 1; at < end && *at >= '0' && *at <= '9'; ++digits) {
          if (digits == 3)
            return std::nullopt;
          value = value * 10 + static_cast<unsigned>(*at++ - '0');
        }
        if (value > 255)
          return std::nullopt;
      }
      bytes.push_back(static_cast<std::uint8_t>(value));
      skip();
      if (at == end)
        return std::nullopt;
      if (*at == ']') {
        ++at;
        break;
      }
      if (*at != ',')
        return std::nullopt;
      ++at;
    }
  }
  skip();
  if (at != end)
    return std::nullopt;
  return bytes;
}

bool nested_deeper_than(std::string_view text, int levels) {
  int depth = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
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
  // The JSON reader takes a NUL byte for the end of its input; no JSON text holds one.
  if (text.find('\0') != std::string_view::npos)
    return nlohmann::json(nlohmann::json::value_t::discarded);
  if (auto object = scan_object(text))
    return std::move(*object);
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace shell

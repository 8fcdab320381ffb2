#include "src/propresenter/http_body.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace propresenter {
namespace {

constexpr std::string_view line_end = "\r\n";

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Without the optional white space (spaces and tabs) around list elements and extensions.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The fields of several Transfer-Encoding lines make one list in their order; empty elements
// do not count.
bool last_coding_is_chunked(std::string_view header) {
  bool chunked = false;
  for (auto start = header.find(line_end); start != std::string_view::npos;) {
    start += line_end.size();  // the status line is skipped
    const auto end = header.find(line_end, start);
    const auto line = header.substr(start, end - start);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos &&
        same_ignoring_case(line.substr(0, colon), "Transfer-Encoding")) {
      auto codings = line.substr(colon + 1);
      while (!codings.empty()) {
        const auto comma = std::min(codings.find(','), codings.size());
        if (const auto coding = trimmed(codings.substr(0, comma)); !coding.empty())
          chunked = same_ignoring_case(coding, "chunked");
        codings.remove_prefix(std::min(comma + 1, codings.size()));
      }
    }
    start = end;
  }
  return chunked;
}

// The size on a chunk-size line such as "1a" or "1A;name=value".
std::optional<std::size_t> chunk_size(std::string_view line) {
  std::size_t size = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
  if (error != std::errc{})
    return std::nullopt;
  const auto extensions = trimmed(line.substr(end - line.data()));
  if (!extensions.empty() && extensions.front() != ';')
    return std::nullopt;
  return size;
}

// Takes one line off the front of `text`, without its CR LF.
std::optional<std::string_view> take_line(std::string_view& text) {
  const auto end = text.find(line_end);
  if (end == std::string_view::npos)
    return std::nullopt;
  const auto line = text.substr(0, end);
  text.remove_prefix(end + line_end.size());
  return line;
}

std::optional<std::string> dechunked(std::string_view chunks) {
  std::string body;
  for (;;) {
    const auto line = take_line(chunks);
    const auto size = line ? chunk_size(*line) : std::nullopt;
    if (!size)
      return std::nullopt;
    if (*size == 0)
      break;
    if (chunks.size() < line_end.size() || *size > chunks.size() - line_end.size() ||
        chunks.substr(*size, line_end.size()) != line_end) {
      return std::nullopt;
    }
    body.append(chunks.substr(0, *size));
    chunks.remove_prefix(*size + line_end.size());
  }
  // The trailer's field lines end with an empty line.
  for (;;) {
    const auto line = take_line(chunks);
    if (!line)
      return std::nullopt;
    if (line->empty())
      return body;
  }
}

}  // namespace

std::optional<std::string> http_body(std::string_view response) {
  const auto header_end = response.find("\r\n\r\n");
  if (header_end == std::string_view::npos)
    return std::nullopt;
  const auto body = response.substr(header_end + 4);
  if (last_coding_is_chunked(response.substr(0, header_end)))
    return dechunked(body);
  return std::string(body);
}

}  // namespace propresenter

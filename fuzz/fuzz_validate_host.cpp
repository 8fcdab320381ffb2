// validate_host against a second, independent reading of the same rules: decode the text into code
// points, trim White_Space code points, then judge the name and the port. Both must give the same
// verdict and the same text for every valid UTF-8 input; any input at all must not crash.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/propresenter/validate.h"

namespace {

struct CodePoint {
  char32_t value;
  std::size_t offset;  // of its first byte
};

// Nothing when the text is not valid UTF-8.
std::optional<std::vector<CodePoint>> decode(std::string_view text) {
  std::vector<CodePoint> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    if (length == 0 || i + length > text.size())
      return std::nullopt;
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        return std::nullopt;
      value = (value << 6) | (next & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return std::nullopt;
    points.push_back({value, i});
    i += length;
  }
  return points;
}

bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

// The four numbers of a strict dotted-decimal address.
std::optional<std::vector<int>> dotted_quad(std::string_view text) {
  std::vector<int> numbers;
  std::size_t start = 0;
  for (;;) {
    const auto dot = text.find('.', start);
    const auto part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty() || part.size() > 3 || !digits(part) || (part.size() > 1 && part[0] == '0'))
      return std::nullopt;
    numbers.push_back(std::stoi(std::string(part)));
    if (numbers.back() > 255)
      return std::nullopt;
    if (dot == std::string_view::npos)
      break;
    start = dot + 1;
  }
  if (numbers.size() != 4)
    return std::nullopt;
  return numbers;
}

std::string expected_verdict(std::string_view host, const std::vector<CodePoint>& points) {
  for (char c : host) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return "host contains invalid characters";
  }
  const auto colon = host.find(':');
  const std::size_t name_end = colon == std::string_view::npos ? host.size() : colon;
  // Code points of the host part, then the trimmed byte range.
  std::size_t first = 0, last = 0;  // indices into points, [first, last)
  while (last < points.size() && points[last].offset < name_end)
    ++last;
  while (first < last && white_space(points[first].value))
    ++first;
  while (last > first && white_space(points[last - 1].value))
    --last;
  const std::size_t from = first < last ? points[first].offset : 0;
  const std::size_t to =
      first < last ? (last < points.size() ? points[last].offset : host.size()) : 0;
  // The code point after the name may be the colon itself.
  const std::string name(host.substr(from, std::min(to, name_end) - from));

  std::string lowered = name;
  for (auto& c : lowered) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  }
  if (lowered != "localhost") {
    if (name.empty())
      return "host is empty";
    const auto ip = dotted_quad(name);
    if (!ip)
      return "host \"" + name + "\" is not a valid IP address or 'localhost'";
    const int a = (*ip)[0], b = (*ip)[1];
    const bool local = a == 127 || a == 10 || (a == 172 && b >= 16 && b <= 31) ||
                       (a == 192 && b == 168) || (a == 169 && b == 254);
    if (!local) {
      return "host " + name +
             " is not on the local network \u2014 ProPresenter is only reachable on loopback or "
             "LAN addresses";
    }
  }
  if (colon != std::string_view::npos && !digits(host.substr(colon + 1)))
    return "host contains invalid characters";
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view host(reinterpret_cast<const char*>(data), size);
  const auto verdict = propresenter::validate_host(host);
  const auto points = decode(host);
  if (!points)
    return 0;  // the page's text is always UTF-8; other bytes only must not crash
  const auto expected = expected_verdict(host, *points);
  const std::string actual = verdict ? "" : verdict.error();
  if (actual != expected) {
    std::fprintf(stderr, "validate_host disagrees:\n  got:      %s\n  expected: %s\n",
                 actual.c_str(), expected.c_str());
    std::abort();
  }
  return 0;
}

/*
 * Decides from the text alone whether a host or path may be used. validate_host refuses control
 * bytes, cuts at the first colon, and checks a trimmed copy of the name: it must be localhost or
 * an address that parse_ipv4 can read and is_local accepts. The port is looked at last, and the
 * result carries the untrimmed pieces. validate_path shares only the control byte test.
 */
#include "src/propresenter/validate.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>

namespace propresenter {
namespace {

bool has_control_byte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control bytes.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// Every character with the Unicode White_Space property, UTF-8 encoded. UTF-8 is
// self-synchronising, so a matching encoding at either end of a valid text is exactly the first or
// last character there.
constexpr std::array<std::string_view, 25> white_space = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

// Repeats until a pass removes nothing, because removing one character can expose another that was
// already tried: U+00A0 followed by a space takes two passes.
std::string_view trim_white_space(std::string_view text) {
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::string_view space : white_space) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        trimmed = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        trimmed = true;
      }
    }
  }
  return text;
}

bool is_localhost(std::string_view name) {
  constexpr std::string_view localhost = "localhost";
  // The size is compared first because std::equal reads as many characters of the literal as the
  // name has.
  return name.size() == localhost.size() &&
         std::equal(name.begin(), name.end(), localhost.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

// Strict dotted decimal: four numbers 0-255 of one to three digits, no leading zeros.
std::optional<std::array<int, 4>> parse_ipv4(std::string_view text) {
  std::array<int, 4> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The last number takes all the remaining text, so "10.0.0.1.5" leaves "1.5" there and fails
    // the digit test.
    const std::size_t end = i < 3 ? text.find('.') : text.size();
    if (end == std::string_view::npos)
      return std::nullopt;
    const std::string_view part = text.substr(0, end);
    const bool digits_only =
        std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (part.empty() || part.size() > 3 || !digits_only || (part.size() > 1 && part[0] == '0')) {
      return std::nullopt;
    }
    // Cannot fail or overflow: the part is one to three digits by now, at most 999.
    std::from_chars(part.data(), part.data() + part.size(), numbers[i]);
    if (numbers[i] > 255)
      return std::nullopt;
    text.remove_prefix(i < 3 ? end + 1 : end);
  }
  return numbers;
}

bool is_local(const std::array<int, 4>& ip) {
  const auto [a, b, c, d] = ip;
  return a == 127 || a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) ||
         (a == 169 && b == 254);
}

}  // namespace

shell::Result<HostAddress> validate_host(std::string_view host) {
  if (has_control_byte(host))
    return shell::fail("host contains invalid characters");

  // Any further colon falls into the port and fails its digit test. "::1" has nothing before its
  // first colon, so it is reported as empty.
  const std::size_t colon = host.find(':');
  const std::string_view untrimmed_name = host.substr(0, colon);
  const std::string_view name = trim_white_space(untrimmed_name);

  if (!is_localhost(name)) {
    if (name.empty())
      return shell::fail("host is empty");
    const auto ip = parse_ipv4(name);
    if (!ip) {
      return shell::fail("host \"" + std::string(name) +
                         "\" is not a valid IP address or 'localhost'");
    }
    if (!is_local(*ip)) {
      return shell::fail("host " + std::string(name) +
                         " is not on the local network \u2014 ProPresenter is only reachable on "
                         "loopback or LAN addresses");
    }
  }

  if (colon == std::string_view::npos)
    return HostAddress{std::string(host), std::string(untrimmed_name), std::nullopt};
  const std::string_view port = host.substr(colon + 1);
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return shell::fail("host contains invalid characters");
  return HostAddress{std::string(host), std::string(untrimmed_name), std::string(port)};
}

// The search covers the whole path, so "://" inside a query is refused as well.
shell::Result<void> validate_path(std::string_view path) {
  if (has_control_byte(path))
    return shell::fail("path contains invalid characters");
  // Every absolute URL, http:// and https:// in any letter case included, holds "://".
  if (path.find("://") != std::string_view::npos) {
    return shell::fail("path must be a relative path (e.g. v1/status/slide)");
  }
  return {};
}

}  // namespace propresenter

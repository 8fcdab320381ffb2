/*
 * Splits an address into scheme, host and port and decides from them whether a page is the shell's
 * own. origin_of brings each part to one form, lower case and an explicit port where the scheme
 * has a default, so the other functions only compare. An address it cannot split has no origin,
 * and classify_page counts it as remote.
 */
#include "shell/commands/origin.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace shell {
namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  // The lambda takes unsigned char because tolower is undefined for negative char values.
  std::ranges::transform(result, result.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws")
    return 80;
  if (scheme == "https" || scheme == "wss")
    return 443;
  return -1;
}

bool valid_scheme(std::string_view scheme) {
  return !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme.front())) &&
         std::ranges::all_of(scheme, [](unsigned char c) {
           return std::isalnum(c) || c == '+' || c == '-' || c == '.';
         });
}

}  // namespace

std::optional<Origin> origin_of(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos)
    return std::nullopt;
  const auto scheme = lower(address.substr(0, colon));
  auto rest = address.substr(colon + 1);
  if (!valid_scheme(scheme) || !rest.starts_with("//"))
    return std::nullopt;
  rest.remove_prefix(2);

  auto authority = rest.substr(0, rest.find_first_of("/?#\\"));
  // User information ends at the last `@`, so `a@b@c` names the host `c`.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  // A bracketed IPv6 host has colons of its own: `[::1]:8080` splits into `[::1]` and 8080.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos)
      return std::nullopt;
    host = authority.substr(0, close + 1);
    const auto after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':'))
      return std::nullopt;
    if (!after.empty())
      port = after.substr(1);
  } else if (const auto port_colon = authority.find(':'); port_colon != std::string_view::npos) {
    host = authority.substr(0, port_colon);
    port = authority.substr(port_colon + 1);
  }
  if (host.empty())
    return std::nullopt;

  // The default stays when the port is absent or empty, so https with port 443 written out equals
  // https without it.
  Origin origin{scheme, lower(host), default_port(scheme)};
  if (!port.empty()) {
    // Digits only: the number reader also takes a sign, and "-0" reads as 0.
    int value = 0;
    // Parsing stops at the first character that is not a digit, so the `end` test refuses "80x".
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (!std::isdigit(static_cast<unsigned char>(port.front())) || error != std::errc() ||
        end != port.data() + port.size() || value > 65535) {
      return std::nullopt;
    }
    origin.port = value;
  }
  return origin;
}

bool same_page_origin(std::string_view first, std::string_view second) {
  const auto first_origin = origin_of(first);
  const auto second_origin = origin_of(second);
  if (!first_origin && !second_origin)
    return first == second;
  // When just one address has an origin, the optionals compare unequal.
  return first_origin == second_origin;
}

PageKind classify_page(std::string_view page_url, const Origin& base) {
  const auto origin = origin_of(page_url);
  if (!origin)
    return PageKind::remote;
  // The port is not compared here, unlike with `base`.
  if (origin->scheme == internal_scheme && origin->host == internal_host)
    return PageKind::own;
  return *origin == base ? PageKind::own : PageKind::remote;
}

}  // namespace shell

// Page classification: origin_of and classify_page must take any address without crashing, and
// must call a page own exactly when a second, plain reading of the address finds the base's
// scheme, host and port (or the shell's internal scheme and host). The first byte picks the base.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/commands/origin.h"

namespace {

struct Base {
  std::string_view scheme;
  std::string_view host;
  int port;
  bool default_port;  // the port is the scheme's default, so it may be left out
};

constexpr std::array<Base, 3> bases = {{
    {"http", "localhost", 3000, false},
    {"https", "app.veloriant.ai", 443, true},
    {"http", "127.0.0.1", 80, true},
}};

std::string lower(std::string_view text) {
  std::string result(text);
  for (auto& c : result) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  }
  return result;
}

// The value of a port written in decimal digits, leading zeros allowed; -1 when it is none.
long port_value(std::string_view digits) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return -1;
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.size() > 5)
    return -1;
  long value = 0;
  for (char c : digits)
    value = value * 10 + (c - '0');
  return value <= 65535 ? value : -1;
}

// scheme "://" [userinfo "@"] host [":" port] and then nothing, or a path, query or fragment.
// `port` -1 takes any port.
bool names(std::string_view address, std::string_view scheme, std::string_view host, int port,
           bool port_optional) {
  const auto separator = address.find("://");
  if (separator == std::string_view::npos || lower(address.substr(0, separator)) != scheme)
    return false;
  auto authority = address.substr(separator + 3);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  if (const auto at = authority.find_last_of('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  const auto lowered = lower(authority);
  if (!lowered.starts_with(host))
    return false;
  const std::string_view rest = std::string_view(lowered).substr(host.size());
  if (rest.empty() || rest == ":")
    return port_optional;
  if (rest.front() != ':')
    return false;
  const long value = port_value(rest.substr(1));
  return value >= 0 && (port == -1 || value == port);
}

[[noreturn]] void fault(const char* what, std::string_view address) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(address.size()), address.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const Base& base = bases[data[0] % bases.size()];
  const std::string_view address(reinterpret_cast<const char*>(data + 1), size - 1);

  if (const auto origin = shell::origin_of(address)) {
    if (origin->scheme != lower(origin->scheme) || origin->host != lower(origin->host) ||
        origin->host.empty() || origin->port < -1 || origin->port > 65535) {
      fault("origin_of gave a malformed origin", address);
    }
  }
  const shell::Origin base_origin{std::string(base.scheme), std::string(base.host), base.port};
  const bool own = shell::classify_page(address, base_origin) == shell::PageKind::own;
  const bool expected = names(address, base.scheme, base.host, base.port, base.default_port) ||
                        names(address, shell::internal_scheme, shell::internal_host, -1, true);
  if (own && !expected)
    fault("called own, but it is not the base's origin", address);
  if (!own && expected)
    fault("called remote, but it is the base's origin", address);
  return 0;
}

/*
 * Turns the port text of a host address into a number, refusing an address that cannot form a URL.
 */
#include "src/propresenter/host_address.h"

#include <algorithm>
#include <charconv>

namespace propresenter {

std::optional<std::uint16_t> port_number(std::string_view port) {
  std::uint16_t number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // Parsing stops at the first non-digit, so "80a" leaves `end` short of the text's end; "65536"
  // sets `error`.
  if (port.empty() || error != std::errc{} || end != port.data() + port.size())
    return std::nullopt;
  return number;
}

std::optional<std::uint16_t> url_port(const HostAddress& address) {
  auto url_host_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
  };
  const std::string& name = address.name;
  if (name.empty() || !std::all_of(name.begin(), name.end(), url_host_char))
    return std::nullopt;
  // An absent port and an empty one both give 80 here, since port_number refuses empty text.
  if (!address.port || address.port->empty())
    return 80;
  return port_number(*address.port);
}

}  // namespace propresenter

#pragma once
// A host address the page passed and the checks accepted, taken apart once for both links.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace propresenter {

struct HostAddress {
  std::string text;                 // exactly as passed: the Host header and every message use it
  std::string name;                 // the text before the first ':', not trimmed
  std::optional<std::string> port;  // the text after that ':', when there is one
};

// The port as a number, when it is a decimal number within 16 bits.
std::optional<std::uint16_t> port_number(std::string_view port);

// The port of the ws:// or http:// address that `address` forms, or nothing when it cannot form
// one: a name that is empty or holds characters a URL host cannot (white space among them), a port
// above 65535. No port means the default, 80.
std::optional<std::uint16_t> url_port(const HostAddress& address);

}  // namespace propresenter

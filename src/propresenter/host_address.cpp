#include "src/propresenter/host_address.h"

#include <charconv>

namespace propresenter {

std::optional<std::uint16_t> port_number(std::string_view port) {
  std::uint16_t number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || error != std::errc{} || end != port.data() + port.size())
    return std::nullopt;
  return number;
}

}  // namespace propresenter

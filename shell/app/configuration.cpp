/*
 * Keeps the page address and its origin in step, and derives from that address what each window
 * loads.
 */
#include "shell/app/configuration.h"

#include <utility>

namespace shell {

Result<void> set_base_address(ShellConfiguration& configuration, std::string address) {
  auto origin = origin_of(address);
  if (!origin)
    return fail("invalid page address " + address);
  // Reached only once the origin has parsed, so a failure leaves both fields as they were.
  configuration.base_address = std::move(address);
  configuration.base_origin = std::move(*origin);
  return {};
}

std::string content_address(const ShellConfiguration& configuration, const WindowSettings& window) {
  if (window.entry_path == "index.html")
    return configuration.base_address;
  // Other entry paths are relative references against the base, whose path is "/".
  auto base = configuration.base_address;
  if (!base.ends_with('/'))
    base += '/';
  // One leading slash goes, so "/a.html" and "a.html" give the same address.
  const auto relative =
      window.entry_path.starts_with('/') ? window.entry_path.substr(1) : window.entry_path;
  return base + relative;
}

}  // namespace shell

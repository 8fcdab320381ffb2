#pragma once
// Telling own pages from remote pages: exact comparison of scheme, host and
// port, never by prefix.

#include <optional>
#include <string>
#include <string_view>

#include "shell/commands/permissions.h"

namespace shell {

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case
  int port = -1;       // the scheme's default port when the address names none

  bool operator==(const Origin&) const = default;
};

// The shell's own internal scheme and host; pages on it are always own pages.
inline constexpr std::string_view internal_scheme = "veloriant";
inline constexpr std::string_view internal_host = "localhost";

// The origin of an absolute address, or nothing when it has no host part.
std::optional<Origin> origin_of(std::string_view address);

// Whether two page addresses name the same page origin; addresses without an
// origin (about:, data:) match only themselves.
bool same_page_origin(std::string_view first, std::string_view second);

PageKind classify_page(std::string_view page_url, const Origin& base);

}  // namespace shell

// Opening an address in the user's default application for it.

#include <array>
#include <string_view>

#include "shell/app/facility.h"
#include "shell/commands/arguments.h"

namespace shell {

// The rule ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ read by hand: the standard library's
// regex matcher recurses once per character, and a long address would overflow the stack. After
// the scheme, \w+ followed by .+ comes down to one word character and then one character that is
// not a line break.
bool open_allowed(const std::string& address) {
  constexpr std::array<std::string_view, 4> schemes = {"mailto:", "tel:", "http://", "https://"};
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (const auto scheme : schemes) {
    if (!address.starts_with(scheme))
      continue;
    const auto at = scheme.size();
    return address.size() > at + 1 && word(address[at]) && address[at + 1] != '\n' &&
           address[at + 1] != '\r';
  }
  return false;
}

Facility shell_open_facility() {
  return {"shell",
          {
              {"open",
               [](const FacilityContext& context, CommandRequest& request) {
                 auto arguments = Arguments(request.name, request.body).get<std::string>("path");
                 if (!arguments)
                   return request.resolver.reject(std::move(arguments).error());
                 const auto& [address] = *arguments;
                 if (!open_allowed(address))
                   return request.resolver.reject("opening this address is not allowed");
                 auto opened = context.backend.open_address(address);
                 if (!opened)
                   return request.resolver.reject(std::move(opened).error());
                 request.resolver.resolve(nullptr);
               }},
          }};
}

// Used by the native side only: pages are granted none of its commands.
Facility dialog_facility() {
  return {"dialog", {}};
}

}  // namespace shell

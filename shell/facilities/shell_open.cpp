// Opening an address in the user's default application for it.

#include <regex>

#include "shell/app_core.h"
#include "shell/arguments.h"

namespace shell {

bool open_allowed(const std::string& address) {
  static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(address, rule);
}

Facility shell_open_facility() {
  return {"shell",
          {
              {"open",
               [](AppCore& core, CommandRequest& request) {
                 const Arguments arguments(request.name, request.body);
                 auto address = arguments.string("path");
                 if (!address)
                   return request.resolver.reject(std::move(address).error());
                 if (!open_allowed(*address)) {
                   return request.resolver.reject("opening this address is not allowed");
                 }
                 auto opened = core.backend->open_address(*address);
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

// Queries about the application itself.

#include <nlohmann/json.hpp>

#include "shell/app/facility.h"
#include "shell/app/version.h"

namespace shell {
namespace {

FacilityCommand answer(std::function<nlohmann::json(const ShellConfiguration&)> value) {
  return [value](const FacilityContext& context, CommandRequest& request) {
    request.resolver.resolve(value(context.configuration));
  };
}

}  // namespace

Facility app_facility() {
  return {"app",
          {
              {"name", answer([](auto& c) { return c.identity.product_name; })},
              {"version", answer([](auto& c) { return c.identity.version; })},
              {"identifier", answer([](auto& c) { return c.identity.identifier; })},
              {"shell_version", answer([](auto&) { return std::string(shell_version); })},
              {"supports_multiple_windows", answer([](auto&) { return true; })},
              // Not known inside the executable: the package is built around it.
              {"bundle_type", answer([](auto&) { return nullptr; })},
          }};
}

}  // namespace shell

#pragma once
// A facility: a named group of commands that pages invoke as
// "plugin:<facility>|<command>". Facility commands run on the main thread and
// answer through the request's resolver.

#include <functional>
#include <map>
#include <string>

#include "shell/app/facility_context.h"
#include "shell/commands/command.h"

namespace shell {

using FacilityCommand = std::function<void(const FacilityContext&, CommandRequest&)>;

struct Facility {
  std::string name;
  std::map<std::string, FacilityCommand, std::less<>> commands;
};

// The facilities every application gets.
Facility app_facility();
Facility event_facility();
Facility window_facility();
Facility webview_facility();
Facility path_facility();
// Registered by the application itself.
Facility shell_open_facility();
Facility dialog_facility();

// Whether the shell facility's `open` accepts an address.
bool open_allowed(const std::string& address);

}  // namespace shell

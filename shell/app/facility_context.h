#pragma once
// What a facility command reaches. Facility commands run on the main thread,
// where the backend's calls and the event subscriptions belong.

#include "shell/app/app.h"
#include "shell/app/configuration.h"
#include "shell/app/event_listeners.h"
#include "shell/backends/backend.h"

namespace shell {

struct FacilityContext {
  const ShellConfiguration& configuration;
  Backend& backend;
  EventListeners& listeners;
  App app;  // to emit events through
};

}  // namespace shell

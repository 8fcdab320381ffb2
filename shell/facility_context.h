#pragma once
// What a facility command reaches. Facility commands run on the main thread,
// where the backend's calls and the event subscriptions belong.

#include "shell/app.h"
#include "shell/backend.h"
#include "shell/configuration.h"
#include "shell/event_listeners.h"

namespace shell {

struct FacilityContext {
  const ShellConfiguration& configuration;
  Backend& backend;
  EventListeners& listeners;
  App app;  // to emit events through
};

}  // namespace shell

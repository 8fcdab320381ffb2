#pragma once
// The state behind an App handle. Private to the shell: the builder fills it and
// the router works on it; facilities see a FacilityContext, everything else App.

#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "shell/app.h"
#include "shell/backend.h"
#include "shell/event_listeners.h"
#include "shell/facility.h"
#include "shell/hooks.h"
#include "shell/runtime.h"

namespace shell {

struct AppCore final : BackendHost {
  AppCore(ShellConfiguration configuration, std::unique_ptr<Backend> backend);
  // The tasks go while the backend they answer through is still there; the backend goes before
  // the runtime, whose channels its pending callbacks may hold.
  ~AppCore();

  void page_loaded(const std::string& webview, PageLoad load) override;
  void invoke(Invocation invocation, std::function<void(Answer)> reply) override;

  App handle() { return App(self.lock()); }
  // Delivers an event to the matching listeners; main thread.
  void deliver(const std::string& target, const std::string& event,
               const nlohmann::ordered_json& payload);
  // Sends the deliveries gathered since the last time, one script per web view.
  void send_deliveries();
  void run_facility_command(const FacilityCommand& command, CommandRequest request);

  const ShellConfiguration configuration;
  std::unique_ptr<Backend> backend;
  Runtime runtime;
  std::map<std::type_index, std::shared_ptr<void>> managed;
  std::map<std::string, Facility, std::less<>> facilities;
  CommandHandler handler;
  PageLoadHook page_load_hook;
  EventObserver observer;
  ExitHook exit_hook;
  EventListeners listeners;  // main thread only
  // Deliveries not yet sent, by web view (main thread only). Events that reach
  // the main thread together, as a burst of slides does, go to the page in one
  // script: one message to the web engine and one compilation, not one each.
  std::map<std::string, std::string> unsent_deliveries;
  std::weak_ptr<AppCore> self;
};

}  // namespace shell

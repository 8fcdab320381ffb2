#pragma once
// The state behind an App handle, and the command router. Private to the shell:
// the builder fills it, the router works on it, and app_core.cpp defines the
// handle's calls; facilities see a FacilityContext, everything else App.

#include <map>
#include <memory>
#include <string>

#include "shell/app/app.h"
#include "shell/app/event_listeners.h"
#include "shell/app/event_outbox.h"
#include "shell/app/facility.h"
#include "shell/app/hooks.h"
#include "shell/backends/backend.h"
#include "shell/runtime/runtime.h"

namespace shell {

struct AppCore final : BackendHost {
  AppCore(ShellConfiguration configuration, std::unique_ptr<Backend> backend);
  // The tasks go while the backend they answer through is still there; the backend goes before
  // the runtime, whose channels its pending callbacks may hold.
  ~AppCore();

  void page_loaded(const std::string& webview, PageLoad load) override;
  void invoke(Invocation invocation, std::function<void(Answer)> reply) override;

  App handle() { return App(self.lock()); }
  // Any thread: hands `event` to each page it is for, straight from this thread when nothing
  // waits before it and the backend can, else through the page's outbox.
  void emit(std::string_view target, OutgoingEvent event, const nlohmann::ordered_json& payload);
  // Any thread: whether `event` has reached the listeners of `webview`'s page, or has none there.
  bool deliver_now(const std::string& webview, const OutgoingEvent& event);
  // Appends to `deliveries` (a JSON array's text, without its closing bracket) one for each
  // listener of `event` in `webview`'s page.
  void add_deliveries(std::string& deliveries, const OutgoingEvent& event,
                      const std::string& webview) const;
  // Main thread: hands what waits in a web view's outbox to its listeners.
  void send_events(const std::string& webview);
  void run_facility_command(const FacilityCommand& command, CommandRequest request);

  const ShellConfiguration configuration;
  std::unique_ptr<Backend> backend;
  Runtime runtime;
  std::map<StateKey, std::shared_ptr<void>> managed;
  std::map<std::string, Facility, std::less<>> facilities;
  CommandHandler handler;
  PageLoadHook page_load_hook;
  EventObserver observer;
  ExitHook exit_hook;
  EventListeners listeners;  // changed on the main thread only
  // One for the web view of each window (a window and its web view share a label), made with
  // the core and never changed, so any thread may look one up.
  std::map<std::string, EventOutbox, std::less<>> outboxes;
  std::weak_ptr<AppCore> self;
};

}  // namespace shell

#pragma once
// The state behind an App handle. Private to the shell: facilities and the
// router work on it; everything else goes through App.

#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "shell/app.h"
#include "shell/backend.h"
#include "shell/builder.h"
#include "shell/event_listeners.h"
#include "shell/facility.h"
#include "shell/runtime.h"

namespace shell {

struct AppCore final : BackendHost {
  AppCore(ShellConfiguration configuration, std::unique_ptr<Backend> backend);

  void page_loaded(const std::string& webview, PageLoad load) override;
  void invoke(Invocation invocation, std::function<void(Answer)> reply) override;

  App handle() { return App(self.lock()); }
  // Delivers an event to the matching listeners; main thread.
  void deliver(const std::string& target, const std::string& event, const nlohmann::ordered_json& payload);

  const ShellConfiguration configuration;
  std::unique_ptr<Backend> backend;
  Runtime runtime;
  std::map<std::type_index, std::shared_ptr<void>> managed;
  std::map<std::string, Facility, std::less<>> facilities;
  CommandHandler handler;
  PageLoadHook page_load_hook;
  EventObserver observer;
  EventListeners listeners;  // main thread only
  std::weak_ptr<AppCore> self;
};

}  // namespace shell

#pragma once
// Assembles an application: facilities, managed state, the command handler for
// the application's own commands and the page-load hook, then builds it on a
// backend from a configuration.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "shell/app.h"
#include "shell/facility.h"

namespace shell {

// Returns true when it took the request (its task answers later), false when
// it does not know the command.
using CommandHandler = std::function<bool(const App&, CommandRequest&)>;
using PageLoadHook = std::function<void(const App&, const std::string& webview, PageLoad)>;
// Sees every event emitted to pages, on the main thread (used by the harness).
using EventObserver =
    std::function<void(const std::string& event, const nlohmann::ordered_json& payload)>;
// Runs on the main thread once the event loop has ended, while the runtime still runs: the place
// to end work that must not just vanish with the process.
using ExitHook = std::function<void(const App&)>;

class Builder {
 public:
  Builder& plugin(Facility facility);
  Builder& invoke_handler(CommandHandler handler);
  Builder& on_page_load(PageLoadHook hook);
  Builder& observe_events(EventObserver observer);
  Builder& on_exit(ExitHook hook);

  template <class T>
  Builder& manage(std::shared_ptr<T> state) {
    managed_[typeid(T)] = std::move(state);
    return *this;
  }

  // The core facilities are added here, after the plugins.
  App build(ShellConfiguration configuration, std::unique_ptr<Backend> backend);

 private:
  std::vector<Facility> facilities_;
  std::map<std::type_index, std::shared_ptr<void>> managed_;
  CommandHandler handler_;
  PageLoadHook page_load_hook_;
  EventObserver observer_;
  ExitHook exit_hook_;
};

}  // namespace shell

#pragma once
// Assembles an application: facilities, managed state, the command handler for
// the application's own commands and the page-load hook, then builds it on a
// backend from a configuration.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/app/app.h"
#include "shell/app/facility.h"
#include "shell/app/hooks.h"

namespace shell {

class Builder {
 public:
  Builder& add_facility(Facility facility);
  Builder& invoke_handler(CommandHandler handler);
  Builder& on_page_load(PageLoadHook hook);
  Builder& observe_events(EventObserver observer);
  Builder& on_exit(ExitHook hook);

  template <class T>
  Builder& manage(std::shared_ptr<T> state) {
    managed_[state_key<T>()] = std::move(state);
    return *this;
  }

  // The core facilities are added here, after the added ones.
  App build(ShellConfiguration configuration, std::unique_ptr<Backend> backend);

 private:
  std::vector<Facility> facilities_;
  std::map<StateKey, std::shared_ptr<void>> managed_;
  CommandHandler handler_;
  PageLoadHook page_load_hook_;
  EventObserver observer_;
  ExitHook exit_hook_;
};

}  // namespace shell

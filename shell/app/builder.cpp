/*
 * Collects an application's parts through chained setters, then moves them into one shared AppCore
 * and returns a handle to it, so a builder serves for a single build.
 */
#include "shell/app/builder.h"

#include <thread>

#include "shell/app/app_core.h"

namespace shell {

Builder& Builder::add_facility(Facility facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::on_page_load(PageLoadHook hook) {
  page_load_hook_ = std::move(hook);
  return *this;
}

Builder& Builder::observe_events(EventObserver observer) {
  observer_ = std::move(observer);
  return *this;
}

Builder& Builder::on_exit(ExitHook hook) {
  exit_hook_ = std::move(hook);
  return *this;
}

App Builder::build(ShellConfiguration configuration, std::unique_ptr<Backend> backend) {
  // The last handle may be dropped by a task on a runtime thread; the runtime
  // cannot join its own threads, so the core is then torn down elsewhere.
  auto* raw = new AppCore(std::move(configuration), std::move(backend));
  std::shared_ptr<AppCore> core(raw, [](AppCore* core) {
    if (core->runtime.running_in_this_thread()) {
      std::thread([core] { delete core; }).detach();
    } else {
      delete core;
    }
  });
  // A weak pointer, so the core does not keep itself alive; handle() locks it, which yields
  // nothing until this line has run.
  core->self = core;
  core->managed = std::move(managed_);
  core->handler = std::move(handler_);
  core->page_load_hook = std::move(page_load_hook_);
  core->observer = std::move(observer_);
  core->exit_hook = std::move(exit_hook_);
  for (auto& facility : facilities_)
    core->facilities.emplace(facility.name, std::move(facility));
  // These come last because emplace keeps an entry already there: an added facility named like a
  // core one takes its place, and of two added under one name the first stays.
  for (auto facility :
       {app_facility(), event_facility(), window_facility(), webview_facility(), path_facility()}) {
    core->facilities.emplace(facility.name, std::move(facility));
  }
  return App(core);
}

}  // namespace shell

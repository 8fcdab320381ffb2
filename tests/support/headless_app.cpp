/*
 * Runs an application on its own thread and lets a test wait for what it does. The observers
 * record events and count dialogs under `mutex_`, then wake the waiting methods through
 * `changed_`. `invoke` goes straight to the backend and turns its callback into a blocking call.
 */
#include "tests/support/headless_app.h"

#include <future>
#include <stdexcept>

#include "src/lib/assembly.h"

namespace testing_support {

HeadlessApp::HeadlessApp(std::function<void(shell::Builder&)> assemble) {
  // A given `assemble` starts from an empty builder, so none of the application's own assembly is
  // present.
  auto builder = assemble ? shell::Builder() : veloriant::assemble();
  if (assemble)
    assemble(builder);
  builder.observe_events([this](const std::string& name, const nlohmann::ordered_json& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({name, payload});
    changed_.notify_all();
  });
  shell::HeadlessObservers observers;
  observers.dialog_shown = [this](const shell::SaveDialogRequest&) {
    std::lock_guard lock(mutex_);
    ++dialogs_shown_;
    changed_.notify_all();
  };
  auto backend = std::make_unique<shell::HeadlessBackend>(std::move(observers));
  // Taken before the move below, which leaves `backend` null.
  backend_ = backend.get();
  app_.emplace(builder.build(veloriant::configuration_on_startup_thread(), std::move(backend)));
  // Started last, once the app and backend are in place; the thread runs on its own copy of the
  // `App` handle.
  loop_ = std::thread([app = *app_] { (void)app.run(); });
}

HeadlessApp::~HeadlessApp() {
  app_->quit();
  // The observers hold `this`, so the loop must have ended before the members are destroyed.
  loop_.join();
}

std::vector<RecordedEvent> HeadlessApp::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

bool HeadlessApp::wait_for_events(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before sleeping, so events already recorded count at once.
  return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
}

bool HeadlessApp::wait_for_dialogs(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return dialogs_shown_ >= count; });
}

shell::Answer HeadlessApp::invoke(const std::string& url, const std::string& command,
                                  const nlohmann::json& args,
                                  std::chrono::milliseconds timeout) const {
  // Shared with the callback, so an answer that comes after the time-out still finds a live
  // promise.
  auto answer = std::make_shared<std::promise<shell::Answer>>();
  auto future = answer->get_future();
  shell::Invocation invocation;
  invocation.caller = {"main", "main", url, shell::PageKind::remote};
  invocation.command = command;
  invocation.body = args.dump();
  backend_->invoke(std::move(invocation),
                   [answer](shell::Answer value) { answer->set_value(std::move(value)); });
  if (future.wait_for(timeout) != std::future_status::ready) {
    throw std::runtime_error("no answer to " + command + " in time");
  }
  return future.get();
}

}  // namespace testing_support

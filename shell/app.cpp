/*
 * Forwards calls on a copyable handle to the shared core, mostly as tasks posted to the backend.
 * An emitted event becomes such a task, which finds the matching listeners and appends one script
 * per web view to a shared map; a second posted task sends what has gathered there. Running the
 * app blocks in the backend's loop, then winds down.
 */
#include "shell/app.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "shell/app_core.h"
#include "shell/json_text.h"

namespace shell {

App::App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

void App::emit(std::string_view event, const nlohmann::ordered_json& payload) const {
  emit_to("", event, payload);
}

void App::emit_to(std::string_view target, std::string_view event,
                  const nlohmann::ordered_json& payload) const {
  // The task may run after the caller has returned, so it owns copies of the texts behind the
  // views and a share of the core.
  core_->backend->post([core = core_, target = std::string(target), event = std::string(event),
                        payload] { core->deliver(target, event, payload); });
}

void App::show_save_dialog(SaveDialogRequest request, SaveDialogCallback done) const {
  core_->backend->post([core = core_, request = std::move(request), done = std::move(done)] {
    core->backend->show_save_dialog(request, done);
  });
}

void App::evaluate_script(const std::string& webview, std::string script) const {
  core_->backend->post([core = core_, webview, script = std::move(script)] {
    core->backend->evaluate_script(webview, script);
  });
}

void App::post(std::function<void()> task) const {
  core_->backend->post(std::move(task));
}

void App::quit() const {
  core_->backend->post([core = core_] { core->backend->quit(); });
}

const ShellConfiguration& App::configuration() const {
  return core_->configuration;
}

const Runtime& App::runtime() const {
  return core_->runtime;
}

// The hook runs while the runtime is still up, and both closing steps happen even when the loop
// reports an error, which is returned last.
Result<void> App::run() const {
  auto ran = core_->backend->run(core_->configuration, *core_);
  if (core_->exit_hook)
    core_->exit_hook(*this);
  core_->runtime.stop();
  return ran;
}

// `at` throws for a type that was never registered, so no null reaches the caller from a missing
// entry.
void* App::managed(std::type_index type) const {
  return core_->managed.at(type).get();
}

AppCore::AppCore(ShellConfiguration configuration, std::unique_ptr<Backend> backend)
    : configuration(std::move(configuration)), backend(std::move(backend)) {}

void AppCore::page_loaded(const std::string& webview, PageLoad load) {
  if (load == PageLoad::committed) {
    listeners.forget_webview(webview);
    unsent_deliveries.erase(webview);  // they were for the document that has gone
  }
  if (load != PageLoad::started && page_load_hook)
    page_load_hook(handle(), webview, load);
}

void AppCore::deliver(const std::string& target, const std::string& event,
                      const nlohmann::ordered_json& payload) {
  // Comes before the listener check, so the observer also sees events that no page listens to.
  if (observer)
    observer(event, payload);
  const auto matching = listeners.matching(event, target);
  if (matching.empty())
    return;
  const auto payload_json = json_text(payload);
  // Sent once the main thread has run what was queued before; whatever
  // arrives meanwhile joins the same script.
  if (unsent_deliveries.empty())
    backend->post([core = self.lock()] { core->send_deliveries(); });
  // Two events for one web view before the send leave a single script, "first;second;", in order
  // of arrival.
  for (const auto& listener : matching) {
    auto& script = unsent_deliveries[listener.webview];
    script += event_delivery_script(listener, payload_json);
    script += ';';
  }
}

void AppCore::send_deliveries() {
  // The exchange empties the map before anything is evaluated, so the next delivery finds it empty
  // and posts a new send.
  for (const auto& [webview, script] : std::exchange(unsent_deliveries, {}))
    backend->evaluate_script(webview, script);
}

}  // namespace shell

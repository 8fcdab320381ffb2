#include "shell/app/app.h"

#include <atomic>
#include <nlohmann/json.hpp>

#include "shell/app/app_core.h"
#include "shell/commands/json_text.h"

namespace shell {

App::App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

void App::emit(std::string_view event, const nlohmann::ordered_json& payload) const {
  emit_to("", event, payload);
}

void App::emit_to(std::string_view target, std::string_view event,
                  const nlohmann::ordered_json& payload) const {
  core_->emit(target, {std::string(event), json_text(payload), {}}, payload);
}

void App::emit_state(std::string_view event, const nlohmann::ordered_json& payload) const {
  core_->emit(
      "",
      {std::string(event), json_text(payload), std::to_string(states_) + ' ' + std::string(event)},
      payload);
}

App App::with_own_states() const {
  static std::atomic<std::uint64_t> last{0};
  App copy(core_);
  copy.states_ = ++last;
  return copy;
}

void App::show_save_dialog(SaveDialogRequest request, SaveDialogCallback done) const {
  core_->backend->post([core = core_, request = std::move(request), done = std::move(done)] {
    core->backend->show_save_dialog(request, done);
  });
}

void App::evaluate_script(const std::string& webview, std::string script) const {
  core_->backend->post([core = core_, webview, script = std::move(script)] {
    core->backend->evaluate_script(webview, script, {});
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

// The one way out, whatever asks for it (Quit, closing the last window, SIGTERM, SIGHUP or
// SIGINT), in this order:
//  1. The backend marks the app as quitting: from here a second termination signal ends the
//     process at once.
//  2. It closes every window, pop-ups too. Their web views go; an open dialog answers "cancelled";
//     a download still running is cancelled and its partial file removed.
//  3. It releases the web context, so that the engine writes its cookies and local storage and
//     ends its processes, and waits for that, 1 s at most. The event loop has ended.
//  4. The exit hook: the stage link closes with a Close frame, 0.5 s at most.
//  5. The runtime stops: a file write already under way finishes (replace-by-rename, so no
//     half-written file), a name lookup in flight is abandoned, every other waiting task is
//     dropped unanswered.
// Then the process ends with status 0, within 2 s of the request.
Result<void> App::run() const {
  auto ran = core_->backend->run(core_->configuration, *core_);
  if (core_->exit_hook)
    core_->exit_hook(*this);
  core_->runtime.stop();
  return ran;
}

void* App::managed(std::type_index type) const {
  return core_->managed.at(type).get();
}

}  // namespace shell

#pragma once
// The application handle: how a command or a link reaches the running shell
// (events to pages, managed state, dialogs, the runtime). Copyable and usable
// from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "shell/app/configuration.h"
#include "shell/app/state_key.h"
#include "shell/backends/backend.h"
#include "shell/runtime/runtime.h"

namespace shell {

struct AppCore;

class App {
 public:
  explicit App(std::shared_ptr<AppCore> core);

  // Emits an event to every listener of every page. Delivery happens on the
  // main thread; a failed delivery is dropped.
  void emit(std::string_view event, const nlohmann::ordered_json& payload) const;
  // Emits to the listeners of the pages in the window or web view labelled `target`.
  void emit_to(std::string_view target, std::string_view event,
               const nlohmann::ordered_json& payload) const;
  // Emits an event that stands for a state, such as the slide shown now: a page
  // that lags gets only the latest of this handle's events of that name
  // (event_outbox.h).
  void emit_state(std::string_view event, const nlohmann::ordered_json& payload) const;
  // A copy of this handle whose states are its own, so that its latest state
  // never stands in for another's: one for each stage link, say.
  App with_own_states() const;

  // Shows a save dialog on the main thread; `done` receives the outcome once.
  void show_save_dialog(SaveDialogRequest request, SaveDialogCallback done) const;

  // Starts evaluating a script in a web view's page, without waiting for it.
  void evaluate_script(const std::string& webview, std::string script) const;

  // Runs `task` on the main thread.
  void post(std::function<void()> task) const;
  void quit() const;

  const ShellConfiguration& configuration() const;
  const Runtime& runtime() const;

  template <class T>
  T& state() const {
    return *static_cast<T*>(managed(state_key<T>()));
  }

  // Runs the event loop until the application quits, then the exit hook, then stops the
  // runtime: tasks still waiting (on a silent peer, on a dialog) end there without running on.
  Result<void> run() const;

 private:
  void* managed(StateKey key) const;

  std::shared_ptr<AppCore> core_;
  std::uint64_t states_ = 0;  // whose states this handle's are
};

}  // namespace shell

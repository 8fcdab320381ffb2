#pragma once
// A backend with no window: the main thread runs a plain task queue, pages are
// simulated and save dialogs are answered by whoever drives it (the bridge
// harness, say).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "shell/backends/backend.h"

namespace shell {

struct HeadlessObservers {
  std::function<void(const SaveDialogRequest&)> dialog_shown;
  std::function<void(const std::string& address)> opened;
};

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(HeadlessObservers observers = {});

  Result<void> run(const ShellConfiguration& configuration, BackendHost& host) override;
  void quit() override;
  void post(std::function<void()> task) override;
  bool deliver_events_now(const std::string& webview, const std::string& deliveries) override;
  void evaluate_script(const std::string& webview, const std::string& script) override;
  void deliver_events(const std::string& webview, const std::string& deliveries,
                      std::function<void()> done) override;
  void show_save_dialog(SaveDialogRequest request, SaveDialogCallback done) override;
  Result<void> open_address(const std::string& address) override;
  WindowState window_state(const std::string& window) override;
  void toggle_maximize(const std::string& window) override;
  std::string current_url(const std::string& webview) override;
  std::optional<std::string> known_directory(std::string_view name) override;

  // Any thread: a call from a page, as a web view would deliver it.
  void invoke(Invocation invocation, std::function<void(Answer)> reply);
  // Any thread: the answer of the next save dialog (a path, or cancel).
  void answer_dialog(std::optional<std::string> path);
  // Any thread: cancels every dialog still waiting for an answer.
  void cancel_waiting_dialogs();

 private:
  void settle_dialogs();  // main thread

  HeadlessObservers observers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool quitting_ = false;

  // Main thread only.
  const ShellConfiguration* configuration_ = nullptr;
  BackendHost* host_ = nullptr;
  std::deque<std::optional<std::string>> dialog_answers_;
  std::deque<SaveDialogCallback> waiting_dialogs_;
  bool maximized_ = false;
};

}  // namespace shell

/*
 * Runs an application's tasks from a plain queue, with page loads and save dialogs simulated.
 * run() keeps pointers to the configuration and the host, then makes the calling thread the one
 * that executes what post() queues. invoke(), answer_dialog() and cancel_waiting_dialogs() reach
 * that thread through post(), so the dialog queues need no lock; mutex_ guards the tasks and the
 * quit flag. window_state() and current_url() read the configuration run() has kept, so run() must
 * have begun before they are called.
 */
#include "shell/backends/headless/headless_backend.h"

#include <cstdlib>
#include <filesystem>

namespace shell {

HeadlessBackend::HeadlessBackend(HeadlessObservers observers) : observers_(std::move(observers)) {}

Result<void> HeadlessBackend::run(const ShellConfiguration& configuration, BackendHost& host) {
  configuration_ = &configuration;
  host_ = &host;
  for (const auto& window : configuration.windows) {
    host.page_loaded(window.label, PageLoad::started);
    host.page_loaded(window.label, PageLoad::committed);
    host.page_loaded(window.label, PageLoad::finished);
  }
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return quitting_ || !tasks_.empty(); });
      // The wait also ends on quitting_, but the loop stops only once the queue is empty: tasks
      // queued before quit(), and those they post in turn, still run.
      if (tasks_.empty())
        break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs with the lock released, since a task may call post() or quit(), which take the same
    // mutex.
    task();
  }
  return {};
}

void HeadlessBackend::quit() {
  std::lock_guard lock(mutex_);
  quitting_ = true;
  wake_.notify_all();
}

void HeadlessBackend::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  wake_.notify_all();
}

void HeadlessBackend::invoke(Invocation invocation, std::function<void(Answer)> reply) {
  // host_ is read when the task runs, not here, so a call made before run() simply waits in the
  // queue.
  post([this, invocation = std::move(invocation), reply = std::move(reply)]() mutable {
    host_->invoke(std::move(invocation), std::move(reply));
  });
}

// Pages are simulated: a script runs at once, and events are had at once.
void HeadlessBackend::evaluate_script(const std::string&, const std::string&) {}

// Events take the main thread's way, as they do to a page that cannot be reached from elsewhere.
bool HeadlessBackend::deliver_events_now(const std::string&, const std::string&) {
  return false;
}

void HeadlessBackend::deliver_events(const std::string&, const std::string&,
                                     std::function<void()> done) {
  // Posted rather than called, so the caller is never re-entered from inside deliver_events().
  if (done)
    post(std::move(done));
}

void HeadlessBackend::show_save_dialog(SaveDialogRequest request, SaveDialogCallback done) {
  if (observers_.dialog_shown)
    observers_.dialog_shown(request);
  waiting_dialogs_.push_back(std::move(done));
  settle_dialogs();
}

void HeadlessBackend::answer_dialog(std::optional<std::string> path) {
  post([this, path = std::move(path)] {
    dialog_answers_.push_back(path);
    settle_dialogs();
  });
}

void HeadlessBackend::cancel_waiting_dialogs() {
  // Being a task, this comes after answers posted earlier, which are paired with their dialogs
  // first.
  post([this] {
    for (auto& done : waiting_dialogs_)
      done(std::nullopt);
    waiting_dialogs_.clear();
  });
}

// Pairs the oldest dialog with the oldest answer, whichever came first. With answers "a" and "b"
// and one dialog, the dialog gets "a" and "b" stays for the next. Both entries are popped before
// the callback, which may open another dialog and re-enter here.
void HeadlessBackend::settle_dialogs() {
  while (!waiting_dialogs_.empty() && !dialog_answers_.empty()) {
    auto done = std::move(waiting_dialogs_.front());
    waiting_dialogs_.pop_front();
    auto answer = std::move(dialog_answers_.front());
    dialog_answers_.pop_front();
    done(std::move(answer));
  }
}

Result<void> HeadlessBackend::open_address(const std::string& address) {
  if (observers_.opened)
    observers_.opened(address);
  return {};
}

WindowState HeadlessBackend::window_state(const std::string& window) {
  WindowState state;
  for (const auto& settings : configuration_->windows) {
    if (settings.label != window)
      continue;
    state.title = settings.title;
    state.inner_size = settings.inner_size;
    state.outer_size = settings.inner_size;
    state.visible = settings.visible;
    state.focused = settings.focus;
  }
  // One flag serves all windows, so it is reported even for an unknown label.
  state.maximized = maximized_;
  state.theme = "light";
  return state;
}

void HeadlessBackend::toggle_maximize(const std::string&) {
  maximized_ = !maximized_;
}

std::string HeadlessBackend::current_url(const std::string& webview) {
  for (const auto& window : configuration_->windows) {
    if (window.label == webview)
      return content_address(*configuration_, window);
  }
  return {};
}

std::optional<std::string> HeadlessBackend::known_directory(std::string_view name) {
  const auto environment = [](const char* variable) -> std::string {
    const char* value = std::getenv(variable);
    return value ? value : "";
  };
  const std::filesystem::path home = environment("HOME");
  const auto xdg = [&](const char* variable, const char* fallback) {
    const auto value = environment(variable);
    // An empty variable counts as unset: with HOME=/home/u and no XDG_CACHE_HOME, "cache" gives
    // /home/u/.cache.
    return value.empty() ? (home / fallback).string() : value;
  };
  if (name == "home")
    return home.string();
  if (name == "temp")
    return std::filesystem::temp_directory_path().string();
  if (name == "config")
    return xdg("XDG_CONFIG_HOME", ".config");
  if (name == "data")
    return xdg("XDG_DATA_HOME", ".local/share");
  if (name == "cache")
    return xdg("XDG_CACHE_HOME", ".cache");
  return std::nullopt;
}

}  // namespace shell

#pragma once
// An application on the headless backend, running its main loop on a thread of
// its own, that records every event emitted to pages. For in-process tests.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/app/app.h"
#include "shell/app/builder.h"
#include "shell/backends/headless/headless_backend.h"

namespace testing_support {

struct RecordedEvent {
  std::string name;
  nlohmann::ordered_json payload;
};

class HeadlessApp {
 public:
  // `assemble` adds to the builder (facilities, state, command handler); by
  // default the application's own assembly is used.
  explicit HeadlessApp(std::function<void(shell::Builder&)> assemble = {});
  ~HeadlessApp();

  const shell::App& app() const { return *app_; }
  shell::HeadlessBackend& backend() const { return *backend_; }

  std::vector<RecordedEvent> events() const;
  // Waits until at least `count` events were recorded; false on time-out.
  bool wait_for_events(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Waits until at least `count` save dialogs have been shown; false on time-out.
  bool wait_for_dialogs(std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Invokes a command as the page at `url` would and waits for the answer.
  shell::Answer invoke(const std::string& url, const std::string& command,
                       const nlohmann::json& args,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  shell::HeadlessBackend* backend_ = nullptr;
  std::optional<shell::App> app_;
  std::thread loop_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
  std::size_t dialogs_shown_ = 0;
};

}  // namespace testing_support

// veloriant-bridge: runs the application's assembly on the headless backend and
// speaks JSON lines. In: calls, dialog answers, waits. Out: answers, events,
// dialogs shown and addresses opened, as they happen.

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "shell/backends/headless/headless_backend.h"
#include "shell/commands/json_text.h"
#include "src/lib/assembly.h"
#include "tools/bridge/base64.h"

namespace {

using nlohmann::json;
using Line = nlohmann::ordered_json;

// Everything written to standard output goes through here, on the main thread.
void print(const Line& line) {
  std::cout << shell::json_text(line) << '\n' << std::flush;
}

// Counts emitted events so that the input reader can wait for them.
class EventCounter {
 public:
  void seen(const std::string& event) {
    std::lock_guard lock(mutex_);
    ++counts_[event];
    changed_.notify_all();
  }

  void await(const std::string& event, std::uint64_t more, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto target = counts_[event] + more;
    changed_.wait_for(lock, timeout, [&] { return counts_[event] >= target; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::uint64_t> counts_;
};

// Calls in flight and the end of input; main thread only.
struct Progress {
  std::uint64_t pending = 0;
  bool input_ended = false;
};

shell::Invocation invocation_of(const json& line) {
  shell::Invocation invocation;
  invocation.caller.window = line.value("window", "main");
  invocation.caller.webview = line.value("webview", "main");
  invocation.caller.page_url = line.value("url", "");
  invocation.command = line.value("cmd", "");
  if (line.contains("raw")) {
    invocation.body = shell::RawBody{line["raw"].get<std::string>()};
  } else {
    invocation.body = shell::json_text(line.contains("args") ? line["args"] : json());
  }
  return invocation;
}

// Why a parsed line is not a request the harness knows, or nothing.
std::optional<std::string> malformed(const json& line) {
  if (!line.is_object())
    return "a line must be a JSON object";
  if (line.contains("cmd")) {
    if (!line["cmd"].is_string())
      return "\"cmd\" must be a string";
    if (line.contains("url") && !line["url"].is_string())
      return "\"url\" must be a string";
    for (const auto* label : {"window", "webview"}) {
      if (line.contains(label) && !line[label].is_string())
        return "labels must be strings";
    }
    if (line.contains("raw") &&
        (!line["raw"].is_string() || !bridge::decode_base64(line["raw"].get<std::string>()))) {
      return "\"raw\" must be base64 text";
    }
    return std::nullopt;
  }
  if (line.contains("dialog")) {
    if (!line["dialog"].is_null() && !line["dialog"].is_string()) {
      return "\"dialog\" must be a path or null";
    }
    return std::nullopt;
  }
  if (line.contains("await")) {
    if (!line["await"].is_string())
      return "\"await\" must be an event name";
    if (!line.value("count", json(1)).is_number_unsigned())
      return "\"count\" must be a count";
    if (!line.value("timeout_ms", json(10000)).is_number_unsigned()) {
      return "\"timeout_ms\" must be a count of milliseconds";
    }
    return std::nullopt;
  }
  if (line.contains("sleep_ms")) {
    if (!line["sleep_ms"].is_number_unsigned())
      return "\"sleep_ms\" must be a count";
    return std::nullopt;
  }
  return "unknown request: expected \"cmd\", \"dialog\", \"await\" or \"sleep_ms\"";
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  // Standard input flushes standard output before every read; the reader thread must not touch
  // the output, which the main thread alone writes.
  std::cin.tie(nullptr);

  EventCounter counter;
  Progress progress;
  auto owned_backend = std::make_unique<shell::HeadlessBackend>(shell::HeadlessObservers{
      .dialog_shown =
          [](const shell::SaveDialogRequest& request) {
            auto filters = json::array();
            for (const auto& filter : request.filters) {
              filters.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
            }
            print({{"dialog", {{"default_name", request.default_name}, {"filters", filters}}}});
          },
      .opened =
          [](const std::string& address) {
            print({{"opened", address}});
          },
  });
  auto* backend = owned_backend.get();

  const auto finish_if_done = [&] {
    if (progress.input_ended && progress.pending == 0)
      backend->quit();
  };

  std::thread reader([&] {
    std::string text;
    while (std::getline(std::cin, text)) {
      if (text.find_first_not_of(" \t\r") == std::string::npos)
        continue;
      const auto line = json::parse(text, nullptr, false);
      if (line.is_discarded()) {
        backend->post([] { print({{"error", "the line is not valid JSON"}}); });
        continue;
      }
      if (auto why = malformed(line)) {
        backend->post([why = *why] { print({{"error", why}}); });
      } else if (line.contains("cmd")) {
        backend->post([&progress] { ++progress.pending; });
        backend->invoke(invocation_of(line),
                        [&, id = line.value("id", json())](shell::Answer answer) {
                          auto value = json::parse(answer.json, nullptr, false);
                          print(Line{{"id", id}, {answer.ok ? "ok" : "err", value}});
                          --progress.pending;
                          finish_if_done();
                        });
      } else if (line.contains("dialog")) {
        const auto& path = line["dialog"];
        backend->answer_dialog(path.is_null() ? std::nullopt
                                              : std::optional(path.get<std::string>()));
      } else if (line.contains("await")) {
        counter.await(line["await"].get<std::string>(), line.value("count", 1u),
                      std::chrono::milliseconds(line.value("timeout_ms", 10000u)));
      } else {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(line["sleep_ms"].get<std::uint64_t>()));
      }
    }
    // No more answers will come for dialogs still open: they end as cancelled.
    backend->cancel_waiting_dialogs();
    backend->post([&] {
      progress.input_ended = true;
      finish_if_done();
    });
  });

  const int status = veloriant::run_on(
      std::move(owned_backend), {.extend = [&](shell::Builder& builder) {
        // Printed on the main thread, after the answers and events given before it.
        builder.observe_events([&](const std::string& event, const Line& payload) {
          backend->post([line = Line{{"event", event}, {"payload", payload}}] { print(line); });
          counter.seen(event);
        });
      }});
  reader.join();
  std::cout.flush();
  // As in the app, the end of the run closed the stage link and dropped the calls still waiting.
  std::_Exit(status);
}

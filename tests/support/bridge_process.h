#pragma once
// veloriant-bridge as a child process: send JSON lines, read JSON lines with a
// bounded wait.

#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The path of a built tool, e.g. "tools/bridge/veloriant-bridge".
std::string built_tool(const std::string& relative_path);

class BridgeProcess {
 public:
  // Starts the harness; `wrapper` runs in front of it (e.g. {"prlimit", "--fsize=10"}).
  explicit BridgeProcess(std::vector<std::string> wrapper = {});
  ~BridgeProcess();
  BridgeProcess(const BridgeProcess&) = delete;
  BridgeProcess& operator=(const BridgeProcess&) = delete;

  void send(const nlohmann::json& line);
  void send_text(const std::string& text);  // one raw line, newline added
  void close_input();

  // The next output line, or nothing when none came in time or output ended.
  std::optional<nlohmann::json> next(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads lines until one satisfies `match`; the lines read on the way are kept
  // in `skipped` when given.
  std::optional<nlohmann::json> next_matching(
      const std::function<bool(const nlohmann::json&)>& match,
      std::chrono::milliseconds timeout = std::chrono::seconds(10),
      std::vector<nlohmann::json>* skipped = nullptr);
  // The answer line of call `id`.
  std::optional<nlohmann::json> answer(const nlohmann::json& id,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                       std::vector<nlohmann::json>* skipped = nullptr);
  // Closes input and waits for the process to exit; its exit status, or -1.
  int finish(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Everything the process wrote to standard error so far (read after finish).
  std::string error_output();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  std::string buffer_;
  bool output_ended_ = false;
};

}  // namespace testing_support

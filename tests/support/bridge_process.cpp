/*
 * Runs the bridge tool as a child process with its standard streams on pipes, so that a test can
 * talk to it line by line. The constructor forks and keeps the parent's ends of the pipes. Reading
 * goes through `next`, which cuts lines out of `buffer_`; `next_matching` and `answer` sit on top
 * of it, so a line they pass over is consumed and survives only in `skipped`. `finish` ends the
 * input and collects the exit status, and the destructor kills a child that was not collected.
 */
#include "tests/support/bridge_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because `poll` takes a negative timeout as no limit: a deadline 5 ms past gives
// 0, a single check without waiting.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long>(0, left.count()));
}

}  // namespace

std::string built_tool(const std::string& relative_path) {
  return std::string(VELORIANT_BINARY_DIR) + "/" + relative_path;
}

BridgeProcess::BridgeProcess(std::vector<std::string> wrapper) {
  int to_child[2], from_child[2], errors[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0 || pipe(errors) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // The tool goes last, as an argument of the wrapper; with an empty wrapper it is itself
  // `argv[0]`.
  wrapper.push_back(built_tool("tools/bridge/veloriant-bridge"));
  pid_ = fork();
  if (pid_ == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    dup2(errors[1], 2);
    // A copy of `to_child[1]` left open here would keep the child from seeing end of input once
    // the parent closes its end.
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1], errors[0], errors[1]}) {
      close(fd);
    }
    std::vector<char*> argv;
    for (auto& argument : wrapper)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when `execvp` fails. `_exit` skips the exit handlers and stream buffers that
    // the fork copied from the test.
    _exit(127);
  }
  // If the parent kept `from_child[1]`, reading the output would never report its end.
  close(to_child[0]);
  close(from_child[1]);
  close(errors[1]);
  input_ = to_child[1];
  output_ = from_child[0];
  errors_ = errors[0];
  // Lets `error_output` return what is there instead of blocking while the child still runs.
  fcntl(errors_, F_SETFL, O_NONBLOCK);
}

BridgeProcess::~BridgeProcess() {
  // `finish` sets `pid_` to -1 once the child is collected, and `kill(-1, ...)` would signal every
  // process the user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {input_, output_, errors_}) {
    if (fd >= 0)
      close(fd);
  }
}

void BridgeProcess::send(const nlohmann::json& line) {
  send_text(line.dump());
}

void BridgeProcess::send_text(const std::string& text) {
  const auto line = text + "\n";
  std::size_t written = 0;
  while (written < line.size()) {
    const auto n = write(input_, line.data() + written, line.size() - written);
    if (n <= 0)
      throw std::runtime_error("writing to the bridge failed");
    written += static_cast<std::size_t>(n);
  }
}

void BridgeProcess::close_input() {
  if (input_ >= 0)
    close(input_);
  input_ = -1;
}

std::optional<nlohmann::json> BridgeProcess::next(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // Buffered lines go out before the end of output is considered. After `1\n2\n3` and then the
    // end, calls give 1, 2 and nothing: the unterminated 3 is never returned.
    if (const auto end = buffer_.find('\n'); end != std::string::npos) {
      const auto text = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return nlohmann::json::parse(text);
    }
    if (output_ended_)
      return std::nullopt;
    pollfd wait{output_, POLLIN, 0};
    if (poll(&wait, 1, remaining_ms(deadline)) <= 0)
      return std::nullopt;
    char chunk[65536];
    const auto n = read(output_, chunk, sizeof chunk);
    if (n <= 0) {
      output_ended_ = true;
    } else {
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
}

std::optional<nlohmann::json> BridgeProcess::next_matching(
    const std::function<bool(const nlohmann::json&)>& match, std::chrono::milliseconds timeout,
    std::vector<nlohmann::json>* skipped) {
  const auto deadline = Clock::now() + timeout;
  // One deadline covers all the lines, so a stream of unrelated ones does not renew the timeout.
  while (auto line = next(std::chrono::milliseconds(remaining_ms(deadline)))) {
    if (match(*line))
      return line;
    if (skipped)
      skipped->push_back(*line);
  }
  return std::nullopt;
}

std::optional<nlohmann::json> BridgeProcess::answer(const nlohmann::json& id,
                                                    std::chrono::milliseconds timeout,
                                                    std::vector<nlohmann::json>* skipped) {
  return next_matching(
      [&](const nlohmann::json& line) {
        // `contains` comes first because `[]` on a const object needs the key to exist. A line
        // with the right id but neither `ok` nor `err` is passed over.
        return line.contains("id") && line["id"] == id &&
               (line.contains("ok") || line.contains("err"));
      },
      timeout, skipped);
}

int BridgeProcess::finish(std::chrono::milliseconds timeout) {
  close_input();
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // Death by a signal gives -1, as a time-out does; after a time-out `pid_` stays set for the
      // destructor.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

std::string BridgeProcess::error_output() {
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = read(errors_, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

}  // namespace testing_support

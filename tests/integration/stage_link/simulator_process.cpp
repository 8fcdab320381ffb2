/*
 * Runs stage-sim as a child process with two pipes as its standard input and output, and talks to
 * it line by line. The constructor returns only once the child has printed its listening line, the
 * rest of which becomes the host. A command is one line written and then lines read until the
 * matching done line. Stopping sets pid_ to -1, so the destructor can stop again without harm.
 */
#include "simulator_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace stage_test {

namespace {

// The next line the child writes, waiting at most ten seconds for it.
std::string next_line(int fd) {
  // Reading one byte at a time takes nothing beyond the newline, so the next call starts at the
  // next line without a shared buffer. End of file makes read return 0 and throws too.
  std::string line;
  char c;
  while (line.empty() || line.back() != '\n') {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 10'000) != 1 || read(fd, &c, 1) != 1) {
      throw std::runtime_error("stage-sim said nothing more; output so far: " + line);
    }
    line += c;
  }
  line.pop_back();
  return line;
}

}  // namespace

SimulatorProcess::SimulatorProcess(const std::vector<std::string>& options) {
  std::vector<std::string> arguments{VELORIANT_BINARY_DIR "/tools/stage-sim/stage-sim", "--port",
                                     "0"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  int input[2], output[2];
  if (pipe(input) != 0 || pipe(output) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  // If the child kept the write end of its own input, it would never see end of file there.
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Once the parent has dropped the child's ends, a child that exits gives end of file on output_,
  // and next_line throws at once instead of waiting.
  close(input[0]);
  close(output[1]);
  input_ = input[1];
  output_ = output[0];
  if (failed != 0) {
    pid_ = -1;
    close(input_);
    close(output_);
    throw std::runtime_error("cannot start " + arguments[0]);
  }
  try {
    const std::string prefix = "listening ";
    auto line = next_line(output_);
    if (line.rfind(prefix, 0) != 0)
      throw std::runtime_error("stage-sim said: " + line);
    host_ = line.substr(prefix.size());
  } catch (...) {
    // The destructor does not run when a constructor throws, so the child is killed and reaped and
    // both pipes are closed here.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    close(input_);
    close(output_);
    throw;
  }
}

void SimulatorProcess::command(const std::string& command) {
  const auto line = command + "\n";
  if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("cannot write to stage-sim");
  while (next_line(output_) != "done " + command) {
  }
}

int SimulatorProcess::stop() {
  // Without this check a second call would pass -1 to kill, which signals every process the user
  // may signal.
  if (pid_ < 0)
    return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SimulatorProcess::~SimulatorProcess() {
  stop();
  close(input_);
  close(output_);
}

}  // namespace stage_test

#pragma once
// The stage simulator (tools/stage-sim) as a child process on an ephemeral
// port of 127.0.0.1, stopped with SIGTERM when the test is done with it.
// With "--commands" among its options it takes commands.

#include <sys/types.h>

#include <string>
#include <vector>

namespace stage_test {

class SimulatorProcess {
 public:
  // Starts stage-sim with "--port 0" and `options`; throws when it does not
  // report its port in time.
  explicit SimulatorProcess(const std::vector<std::string>& options);
  ~SimulatorProcess();
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;

  // "127.0.0.1:PORT"
  const std::string& host() const { return host_; }

  // Sends `command` and waits until the simulator says it is done; throws
  // when it does not say so in time.
  void command(const std::string& command);

  // Sends SIGTERM and waits for the simulator to exit; its exit status, or
  // -1 when it did not exit normally.
  int stop();

 private:
  pid_t pid_ = -1;
  int input_ = -1;   // the simulator's standard input
  int output_ = -1;  // and its standard output
  std::string host_;
};

}  // namespace stage_test

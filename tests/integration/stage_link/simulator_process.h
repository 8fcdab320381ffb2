#pragma once
// The stage simulator (tools/stage-sim) as a child process on an ephemeral
// port of 127.0.0.1, stopped with SIGTERM when the test is done with it.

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

  // Sends SIGTERM and waits for the simulator to exit; its exit status, or
  // -1 when it did not exit normally.
  int stop();

 private:
  pid_t pid_ = -1;
  std::string host_;
};

}  // namespace stage_test

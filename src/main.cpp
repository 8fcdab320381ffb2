#include <csignal>

#include "src/lib/run.h"

int main() {
  // Writing to a connection the peer closed must fail with an error, not end
  // the process.
  std::signal(SIGPIPE, SIG_IGN);
  veloriant::run();
}

#pragma once
// The async runtime: a pool of workers that runs every command task, a thread
// of its own for the links to peers, and a separate pool for blocking work
// (file writes) so that a slow disk never holds a worker. A blocking call that
// nothing can interrupt (a name lookup, which the system resolver may hold for
// minutes) runs on a thread of its own that stopping abandons (abandonable.h).

#include <boost/asio/any_io_executor.hpp>
#include <functional>
#include <memory>

namespace shell {

class Runtime {
 public:
  explicit Runtime(unsigned workers = 4, unsigned blocking_threads = 2);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::any_io_executor executor() const;
  // For links that read a peer message after message: one thread, so that a message wakes that
  // thread alone rather than passing from worker to worker, and what runs here never runs at the
  // same time as anything else here.
  boost::asio::any_io_executor link_executor() const;
  boost::asio::any_io_executor blocking_executor() const;
  // Whether the calling thread is one of the runtime's own.
  bool running_in_this_thread() const;

  // Runs `work` on a thread of its own, which stop() neither joins nor waits for: while `work`
  // runs, stop() calls `abandon` instead, after which `work` must not touch the runtime (the two
  // settle that between them). After stop(), or when no thread can be had, `abandon` runs at
  // once and `work` never.
  void run_abandonable(std::function<void()> work, std::function<void()> abandon) const;

  // Lets blocking work that has begun (a file being written) finish, abandons the abandonable
  // calls, then drops every task still waiting, unrun. Not from a runtime thread; the runtime
  // runs nothing afterwards.
  void stop();

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace shell

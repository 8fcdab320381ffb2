#pragma once
// The async runtime: a pool of workers that runs every command task and link,
// and a separate pool for blocking work (file writes, name lookups) so that a
// slow disk or resolver never holds a worker.

#include <boost/asio/any_io_executor.hpp>
#include <memory>

namespace shell {

class Runtime {
 public:
  explicit Runtime(unsigned workers = 4, unsigned blocking_threads = 2);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::any_io_executor executor() const;
  boost::asio::any_io_executor blocking_executor() const;
  // Whether the calling thread is one of the runtime's own.
  bool running_in_this_thread() const;

  // Lets blocking work that has begun (a file being written) finish, then drops every task still
  // waiting, unrun. Not from a runtime thread; the runtime runs nothing afterwards.
  void stop();

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace shell

#include "shell/runtime.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <thread>
#include <vector>

namespace shell {

// An execution context whose waiting work can be dropped before the context itself goes, so
// that what is bound to it but lives elsewhere (a channel that a dialog's callback holds) can
// still be let go of afterwards.
template <class Context>
struct Droppable : Context {
  using boost::asio::execution_context::shutdown;
  using Context::Context;
};

struct Runtime::Pools {
  Droppable<boost::asio::io_context> io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running{
      io.get_executor()};
  std::vector<std::thread> workers;
  Droppable<boost::asio::thread_pool> blocking;

  explicit Pools(unsigned blocking_threads) : blocking(blocking_threads) {}
  ~Pools() { stop(); }

  // Safe to call more than once.
  void stop() {
    keep_running.reset();
    io.stop();
    for (auto& worker : workers) {
      if (worker.joinable())
        worker.join();
    }
    blocking.stop();
    blocking.join();
    // What waits on the blocking pool holds tasks of the context, so it goes first.
    blocking.shutdown();
    io.shutdown();
  }
};

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : pools_(std::make_unique<Pools>(std::max(1u, blocking_threads))) {
  for (unsigned i = 0; i < std::max(2u, workers); ++i) {
    pools_->workers.emplace_back([this] { pools_->io.run(); });
  }
}

Runtime::~Runtime() = default;

void Runtime::stop() {
  pools_->stop();
}

boost::asio::any_io_executor Runtime::executor() const {
  return pools_->io.get_executor();
}

boost::asio::any_io_executor Runtime::blocking_executor() const {
  return pools_->blocking.get_executor();
}

bool Runtime::running_in_this_thread() const {
  return pools_->io.get_executor().running_in_this_thread() ||
         pools_->blocking.get_executor().running_in_this_thread();
}

}  // namespace shell

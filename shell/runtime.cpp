#include "shell/runtime.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <thread>
#include <vector>

namespace shell {

struct Runtime::Pools {
  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running{
      io.get_executor()};
  std::vector<std::thread> workers;
  boost::asio::thread_pool blocking;

  explicit Pools(unsigned blocking_threads) : blocking(blocking_threads) {}
};

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : pools_(std::make_unique<Pools>(std::max(1u, blocking_threads))) {
  for (unsigned i = 0; i < std::max(2u, workers); ++i) {
    pools_->workers.emplace_back([this] { pools_->io.run(); });
  }
}

Runtime::~Runtime() {
  pools_->keep_running.reset();
  pools_->io.stop();
  for (auto& worker : pools_->workers)
    worker.join();
  pools_->blocking.stop();
  pools_->blocking.join();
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

#include "shell/runtime/runtime.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace shell {

// The abandonable calls still running, each through the `abandon` that its thread holds: once the
// thread lets go, the call no longer needs abandoning.
class Abandonable {
 public:
  // False once stopped.
  bool add(const std::shared_ptr<std::function<void()>>& abandon) {
    std::lock_guard lock(mutex_);
    if (stopped_)
      return false;
    std::erase_if(running_, [](const auto& call) { return call.expired(); });
    running_.push_back(abandon);
    return true;
  }

  void abandon_all() {
    std::vector<std::weak_ptr<std::function<void()>>> running;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      running.swap(running_);
    }
    for (const auto& call : running) {
      if (const auto abandon = call.lock())
        (*abandon)();
    }
  }

 private:
  std::mutex mutex_;
  bool stopped_ = false;
  std::vector<std::weak_ptr<std::function<void()>>> running_;
};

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
  Droppable<boost::asio::io_context> links{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_links{
      links.get_executor()};
  std::thread link_thread;
  Droppable<boost::asio::thread_pool> blocking;
  Abandonable abandonable;

  explicit Pools(unsigned blocking_threads) : blocking(blocking_threads) {}
  ~Pools() { stop(); }

  // Safe to call more than once.
  void stop() {
    keep_running.reset();
    keep_links.reset();
    io.stop();
    links.stop();
    for (auto& worker : workers) {
      if (worker.joinable())
        worker.join();
    }
    if (link_thread.joinable())
      link_thread.join();
    blocking.stop();
    blocking.join();
    abandonable.abandon_all();
    // What waits on the blocking pool holds tasks of the context, so it goes first.
    blocking.shutdown();
    links.shutdown();
    io.shutdown();
  }
};

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : pools_(std::make_unique<Pools>(std::max(1u, blocking_threads))) {
  for (unsigned i = 0; i < std::max(2u, workers); ++i) {
    pools_->workers.emplace_back([this] { pools_->io.run(); });
  }
  pools_->link_thread = std::thread([this] { pools_->links.run(); });
}

Runtime::~Runtime() = default;

void Runtime::stop() {
  pools_->stop();
}

boost::asio::any_io_executor Runtime::executor() const {
  return pools_->io.get_executor();
}

boost::asio::any_io_executor Runtime::link_executor() const {
  return pools_->links.get_executor();
}

boost::asio::any_io_executor Runtime::blocking_executor() const {
  return pools_->blocking.get_executor();
}

void Runtime::run_abandonable(std::function<void()> work, std::function<void()> abandon) const {
  auto held = std::make_shared<std::function<void()>>(std::move(abandon));
  if (!pools_->abandonable.add(held))
    return (*held)();
  try {
    std::thread([work = std::move(work), held] { work(); }).detach();
  } catch (const std::system_error&) {
    (*held)();  // no thread to be had: as if stopped
  }
}

bool Runtime::running_in_this_thread() const {
  return pools_->io.get_executor().running_in_this_thread() ||
         pools_->links.get_executor().running_in_this_thread() ||
         pools_->blocking.get_executor().running_in_this_thread();
}

}  // namespace shell

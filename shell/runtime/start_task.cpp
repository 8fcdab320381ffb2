#include "shell/runtime/start_task.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/io_context.hpp>
#include <type_traits>
#include <utility>

namespace shell {
namespace {

namespace execution = boost::asio::execution;

// Set while the calling thread starts a task.
thread_local bool starting = false;

using RuntimeExecutor = boost::asio::io_context::executor_type;

// The runtime's executor, except that work dispatched while its task is being
// started runs at once on the starting thread. Posted work (never blocking) and
// work dispatched at any other time go to the runtime as before, so a task
// never comes back to the thread that started it once it has waited. Small
// enough to live inside the polymorphic executor rather than in a shared
// object of its own.
class StartHereExecutor {
 public:
  // Two arguments, never one: a one-argument constructor from any executor would make the
  // question whether this type is an executor depend on itself.
  StartHereExecutor(RuntimeExecutor runtime, bool never_blocks)
      : runtime_(runtime), never_blocks_(never_blocks) {}

  boost::asio::execution_context& query(execution::context_t) const noexcept {
    return boost::asio::query(runtime_, execution::context);
  }
  StartHereExecutor require(execution::blocking_t::never_t) const {
    return StartHereExecutor(runtime_, true);
  }
  StartHereExecutor require(execution::blocking_t::possibly_t) const {
    return StartHereExecutor(runtime_, false);
  }

  template <class Function>
  void execute(Function&& function) const {
    if (never_blocks_) {
      boost::asio::require(runtime_, execution::blocking.never)
          .execute(std::forward<Function>(function));
    } else if (starting) {
      std::decay_t<Function>(std::forward<Function>(function))();
    } else {
      runtime_.execute(std::forward<Function>(function));
    }
  }

  friend bool operator==(const StartHereExecutor& a, const StartHereExecutor& b) noexcept {
    return a.runtime_ == b.runtime_ && a.never_blocks_ == b.never_blocks_;
  }

 private:
  RuntimeExecutor runtime_;
  bool never_blocks_;
};

}  // namespace

void start_task(const Runtime& runtime, StartOn start, boost::asio::awaitable<void> task,
                std::function<void(std::exception_ptr)> done) {
  // A task started from within another one's first steps starts here too.
  struct Starting {
    bool outer;
    ~Starting() { starting = outer; }
  } scope{std::exchange(starting, starting || start == StartOn::calling_thread)};
  // The runtime's executor is its io_context's. Spawned on the polymorphic executor, so that
  // every task shares one spawn.
  const auto executor = runtime.executor();
  boost::asio::co_spawn(
      boost::asio::any_io_executor(StartHereExecutor(*executor.target<RuntimeExecutor>(), false)),
      std::move(task), std::move(done));
}

}  // namespace shell

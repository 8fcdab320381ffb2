#pragma once
// Runs one blocking call on the runtime's blocking pool and resumes the awaiting
// task on its own executor when the call is done.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>

#include "shell/runtime/runtime.h"

namespace shell {

template <class Function>
auto run_blocking(const Runtime& runtime, Function function)
    -> boost::asio::awaitable<decltype(function())> {
  // Named, not a temporary in the co_await: GCC 12 destroys such a lambda's captures twice.
  using Value = decltype(function());
  auto call = [function = std::move(function)]() mutable -> boost::asio::awaitable<Value> {
    co_return function();
  };
  co_return co_await boost::asio::co_spawn(runtime.blocking_executor(), std::move(call),
                                           boost::asio::use_awaitable);
}

}  // namespace shell

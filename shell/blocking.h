#pragma once
// Runs one blocking call on the runtime's blocking pool and resumes the awaiting
// task on its own executor when the call is done.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>

#include "shell/runtime.h"

namespace shell {

template <class Function>
auto run_blocking(const Runtime& runtime, Function function)
    -> boost::asio::awaitable<decltype(function())> {
  co_return co_await boost::asio::co_spawn(
      runtime.blocking_executor(),
      [function = std::move(function)]() mutable -> boost::asio::awaitable<decltype(function())> {
        co_return function();
      },
      boost::asio::use_awaitable);
}

}  // namespace shell

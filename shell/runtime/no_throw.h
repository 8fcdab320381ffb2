#pragma once
// The completion token of every awaited step whose failure is an answer, not
// an exception: the step's error comes back first in a tuple.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace shell {

inline constexpr auto no_throw = boost::asio::as_tuple(boost::asio::use_awaitable);

}  // namespace shell

#pragma once
// Reads one resource of ProPresenter's HTTP REST interface on the local network and returns the
// response body as JSON: one fresh connection and one GET request per call.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/commands/result.h"
#include "shell/runtime/runtime.h"

namespace propresenter {

struct RestLimits {
  // Bounds the whole call; past it the call fails in the step it is in ("read: timed out").
  std::chrono::milliseconds timeout{15000};
};

// Checks `host` and `path`, connects to `host` exactly as given, sends
// "GET /{path without leading '/'} HTTP/1.1" with Connection: close, reads until the peer closes
// (at most 1 MiB) and parses the body. Name lookups run on the runtime's blocking pool. Every
// failure is one text naming the failing step first, such as "connect {host}: {reason}".
boost::asio::awaitable<shell::Result<nlohmann::json>> propresenter_rest_get(
    const shell::Runtime& runtime, std::string host, std::string path, RestLimits limits = {});

}  // namespace propresenter

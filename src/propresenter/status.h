#pragma once
// The link's status as the page sees it ("propresenter:status" events) and the
// advice shown when a connection attempt fails.

#include <boost/system/error_code.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace shell {
class App;
}

namespace propresenter {

// Payload of "propresenter:status": {"status": ..., "message": text or null}.
struct StatusEvent {
  std::string status;  // "connected", "authed", "error" or "disconnected"
  std::optional<std::string> message;
};

void to_json(nlohmann::ordered_json& json, const StatusEvent& event);

// Emits "propresenter:status" to every page; a failed emission is dropped.
void emit_status(const shell::App& app, std::string_view status,
                 std::optional<std::string> message = std::nullopt);

// How a connection attempt failed, as far as the advice needs to know.
struct ConnectFailure {
  enum class Kind {
    io,             // resolving, connecting or the handshake failed at the socket
    bad_address,    // the host cannot form a ws:// address
    http_response,  // the server answered the handshake with plain HTTP
    other,          // malformed HTTP, protocol violation, size limit and the like
  };
  Kind kind;
  boost::system::error_code error{};  // io and other: what went wrong
  int http_status = 0;                // http_response: the status code of the answer
};

// Failures of the socket and the resolver are I/O failures; a client's own (malformed HTTP,
// protocol violations, limits) are not.
ConnectFailure connect_failure(const boost::system::error_code& error);

// The ProPresenter endpoint a link connects to: the advice names the settings it needs.
enum class Endpoint {
  stage_display,  // the Stage App's WebSocket
  network_api,    // the official network API (7.9 and later)
};

// One text of advice for the user, naming the host exactly as the page passed it.
std::string friendly_connect_error(const ConnectFailure& failure, std::string_view host,
                                   Endpoint endpoint = Endpoint::stage_display);

}  // namespace propresenter

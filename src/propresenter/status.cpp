/*
 * Turns link status and failed connection attempts into what the page is given. connect_failure
 * sorts a raw error code into a kind by its category, and friendly_connect_error then picks the
 * text for that kind, passing I/O errors to io_advice and HTTP answers to http_advice, which word
 * some advice by endpoint. emit_status is separate from that path: it wraps a status and an
 * optional text in a StatusEvent, which to_json shapes for the page. Nothing here keeps state
 * between calls.
 */
#include "src/propresenter/status.h"

#include <algorithm>
#include <array>
#include <boost/asio/error.hpp>
#include <utility>

#include "shell/app/app.h"

namespace propresenter {

namespace {

using Kind = ConnectFailure::Kind;
namespace errc = boost::system::errc;

// Reason phrases of the HTTP status codes (RFC 9110 and the IANA registry).
constexpr std::array<std::pair<int, std::string_view>, 61> reason_phrases{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

// Searches the table from the front, so its order doesn't matter. A code that isn't listed still
// gives usable text: 404 becomes "404 Not Found", 418 becomes "418 <unknown status code>".
std::string status_line(int code) {
  auto found = std::find_if(reason_phrases.begin(), reason_phrases.end(),
                            [code](const auto& entry) { return entry.first == code; });
  auto phrase = found != reason_phrases.end() ? found->second : "<unknown status code>";
  return std::to_string(code) + " " + std::string(phrase);
}

// The tests run from top to bottom and the first match decides, so a code that none of them names
// reaches the last line and shows the system's own message.
std::string io_advice(const boost::system::error_code& error, const std::string& host,
                      Endpoint endpoint) {
  namespace net_error = boost::asio::error;
  // The errc values are portable conditions, so a system code matches through its errno meaning.
  // The two net_error values are the resolver's own codes and have to be compared as such.
  if (error == errc::no_such_file_or_directory || error == errc::address_not_available ||
      error == net_error::host_not_found || error == net_error::host_not_found_try_again) {
    return "Couldn't resolve \"" + host +
           "\". Use the LAN IP shown by `ipconfig getifaddr en0` on the ProPresenter Mac (e.g. "
           "192.168.x.x:49186), not the address shown inside ProPresenter.";
  }
  if (error == errc::operation_not_permitted || error == errc::permission_denied) {
    return "Permission denied connecting to " + host +
           ". macOS may be blocking the connection — check System Settings → Privacy & Security → "
           "Network.";
  }
  // The Stage App line appears only for the stage display, since the network API doesn't depend on
  // that setting.
  if (error == errc::connection_refused) {
    return "Couldn't reach ProPresenter at " + host +
           ". Check that:\n"
           "• ProPresenter is running on that machine\n"
           "• Settings → Network → Enable Network is on\n" +
           std::string(endpoint == Endpoint::stage_display
                           ? "• Settings → Network → Stage App is enabled\n"
                           : "") +
           "• The port matches the one shown in ProPresenter";
  }
  if (error == errc::timed_out) {
    return "Connection to " + host +
           " timed out. Make sure both machines are on the same Wi-Fi network and no firewall is "
           "blocking the port.";
  }
  // Reached by I/O errors without advice of their own, such as end of file or an unrecoverable
  // resolver failure.
  return "Network error connecting to " + host + ": " + error.message();
}

// The stage display gets the same advice for every status, so the 404 test below applies to the
// network API alone.
std::string http_advice(int status, const std::string& host, Endpoint endpoint) {
  if (endpoint == Endpoint::stage_display) {
    return "ProPresenter at " + host + " rejected the connection (HTTP " + status_line(status) +
           "). The Stage App endpoint may be disabled — toggle Settings → Network → Stage App "
           "off and on again.";
  }
  if (status == 404) {
    return "ProPresenter at " + host + " has no network API (HTTP " + status_line(status) +
           "). It needs ProPresenter 7.9 or later with Settings → Network → Enable Network on.";
  }
  return "ProPresenter at " + host + " refused the slide status (HTTP " + status_line(status) +
         ").";
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const StatusEvent& event) {
  // Starting from a fresh object drops whatever the value held before. The ordered type then keeps
  // "status" ahead of "message".
  json = nlohmann::ordered_json::object();
  json["status"] = event.status;
  // The key is written even without a text, as null, so the payload has the same two keys each
  // time.
  json["message"] = event.message ? nlohmann::ordered_json(*event.message) : nullptr;
}

// The status is copied into the event, so the caller's view need only last for the call. The
// conversion to JSON finds to_json through the event's namespace.
void emit_status(const shell::App& app, std::string_view status,
                 std::optional<std::string> message) {
  app.emit("propresenter:status",
           nlohmann::ordered_json(StatusEvent{std::string(status), std::move(message)}));
}

ConnectFailure connect_failure(const boost::system::error_code& error) {
  const auto& category = error.category();
  namespace net_error = boost::asio::error;
  // Categories are compared, not single codes, so a new socket or resolver error counts as I/O
  // without a change here. The misc category brings in Asio's own codes, such as end of file.
  const bool io = category == boost::system::system_category() ||
                  category == boost::system::generic_category() ||
                  category == net_error::get_netdb_category() ||
                  category == net_error::get_addrinfo_category() ||
                  category == net_error::get_misc_category();
  // The code is kept for both kinds, because the final text of either may need its message.
  return {io ? Kind::io : Kind::other, error};
}

std::string friendly_connect_error(const ConnectFailure& failure, std::string_view host_view,
                                   Endpoint endpoint) {
  std::string host(host_view);
  // Each kind reads only its own field: error for io and other, http_status for http_response.
  // There is no default, so a compiler that checks switches can point out a kind added later.
  switch (failure.kind) {
    case Kind::io:
      return io_advice(failure.error, host, endpoint);
    case Kind::bad_address:
      return "\"" + host +
             "\" doesn't look like a valid host. Use the format host:port, e.g. localhost:49186 or "
             "192.168.1.42:49186.";
    case Kind::http_response:
      return http_advice(failure.http_status, host, endpoint);
    case Kind::other:
      break;
  }
  return "Couldn't connect to " + host + ": " + failure.error.message();
}

}  // namespace propresenter

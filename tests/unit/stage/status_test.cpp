/*
 * Checks the JSON form of a status event and the wording a user sees when a connection fails. Each
 * table case pairs a failure, made of a kind plus an error code or an HTTP status, with the full
 * expected sentence, and one parameterised test compares them for a fixed host. The long texts
 * that several cases share are constants, so a change of wording in the code under test has to be
 * repeated here.
 */
#include "src/propresenter/status.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/beast/websocket/error.hpp>

namespace propresenter {
namespace {

using Kind = ConnectFailure::Kind;
namespace errc = boost::system::errc;

TEST(StatusEvent, SerialisesStatusThenMessageAlwaysPresent) {
  // ordered_json keeps the order of insertion, whereas plain json sorts its keys and would put
  // message before status. An absent message is written as null, so the key is still there.
  EXPECT_EQ(nlohmann::ordered_json(StatusEvent{"connected", std::nullopt}).dump(),
            R"({"status":"connected","message":null})");
  EXPECT_EQ(nlohmann::ordered_json(StatusEvent{"error", "bad"}).dump(),
            R"({"status":"error","message":"bad"})");
  // An empty message stays a string and does not turn into null.
  EXPECT_EQ(nlohmann::ordered_json(StatusEvent{"error", ""}).dump(),
            R"({"status":"error","message":""})");
}

const std::string refused_text =
    "Couldn't reach ProPresenter at localhost:49186. Check that:\n"
    "• ProPresenter is running on that machine\n"
    "• Settings → Network → Enable Network is on\n"
    "• Settings → Network → Stage App is enabled\n"
    "• The port matches the one shown in ProPresenter";

const std::string not_found_text =
    "Couldn't resolve \"localhost:49186\". Use the LAN IP shown by `ipconfig getifaddr en0` on "
    "the ProPresenter Mac (e.g. 192.168.x.x:49186), not the address shown inside ProPresenter.";

const std::string permission_text =
    "Permission denied connecting to localhost:49186. macOS may be blocking the connection — "
    "check System Settings → Privacy & Security → Network.";

const std::string timeout_text =
    "Connection to localhost:49186 timed out. Make sure both machines are on the same Wi-Fi "
    "network and no firewall is blocking the port.";

struct AdviceCase {
  std::string name;
  // The table fills this with braces: members left out, such as the HTTP status of an io failure,
  // keep their defaults.
  ConnectFailure failure;
  std::string expected;
};

class FriendlyConnectError : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(FriendlyConnectError, WordsTheFailureForTheUser) {
  EXPECT_EQ(friendly_connect_error(GetParam().failure, "localhost:49186"), GetParam().expected);
}

// Puts an errno value in the system category. The same number in the generic category is a
// different error_code, so the table tries ENOENT in both.
boost::system::error_code os_error(int number) {
  return {number, boost::system::system_category()};
}

// Different codes may share one advice: a missing entry, an unavailable address and a failed host
// lookup all give the "Couldn't resolve" text. A reset has no advice of its own and falls back to
// "Network error" plus the code's own message. That message is taken from the code here too,
// because its wording depends on the platform. Status 599 has no standard reason phrase, so the
// sentence carries the placeholder "<unknown status code>" where 403 has "Forbidden".
INSTANTIATE_TEST_SUITE_P(
    Failures, FriendlyConnectError,
    ::testing::Values(
        AdviceCase{"NoSuchEntry", {Kind::io, os_error(ENOENT)}, not_found_text},
        AdviceCase{"AddressNotAvailable", {Kind::io, os_error(EADDRNOTAVAIL)}, not_found_text},
        AdviceCase{"ResolverHostNotFound",
                   {Kind::io, make_error_code(boost::asio::error::host_not_found)},
                   not_found_text},
        AdviceCase{"GenericCategoryNotFound",
                   {Kind::io, make_error_code(errc::no_such_file_or_directory)},
                   not_found_text},
        AdviceCase{"NotPermitted", {Kind::io, os_error(EPERM)}, permission_text},
        AdviceCase{"AccessDenied", {Kind::io, os_error(EACCES)}, permission_text},
        AdviceCase{"Refused", {Kind::io, os_error(ECONNREFUSED)}, refused_text},
        AdviceCase{"TimedOut", {Kind::io, os_error(ETIMEDOUT)}, timeout_text},
        AdviceCase{
            "ResetIsAnyOtherCategory",
            {Kind::io, os_error(ECONNRESET)},
            "Network error connecting to localhost:49186: " + os_error(ECONNRESET).message()},
        AdviceCase{"BadAddress",
                   {Kind::bad_address},
                   "\"localhost:49186\" doesn't look like a valid host. Use the format host:port, "
                   "e.g. localhost:49186 or 192.168.1.42:49186."},
        AdviceCase{"HttpForbidden",
                   {Kind::http_response, {}, 403},
                   "ProPresenter at localhost:49186 rejected the connection (HTTP 403 Forbidden). "
                   "The Stage App endpoint may be disabled — toggle Settings → Network → Stage App "
                   "off and on again."},
        AdviceCase{"HttpUnknownCode",
                   {Kind::http_response, {}, 599},
                   "ProPresenter at localhost:49186 rejected the connection (HTTP 599 <unknown "
                   "status code>). The Stage App endpoint may be disabled — toggle Settings → "
                   "Network → Stage App off and on again."},
        AdviceCase{
            "OtherFailureCarriesTheClientsDescription",
            {Kind::other, make_error_code(boost::beast::websocket::error::bad_http_version)},
            "Couldn't connect to localhost:49186: " +
                make_error_code(boost::beast::websocket::error::bad_http_version).message()}),
    [](const auto& info) { return info.param.name; });

TEST(FriendlyConnectError, NamesTheHostExactlyAsPassed) {
  // The host starts with a space, so two spaces follow "at": the text goes in as passed, without
  // trimming.
  EXPECT_EQ(friendly_connect_error({Kind::http_response, {}, 404}, " 192.168.1.42:49186"),
            "ProPresenter at  192.168.1.42:49186 rejected the connection (HTTP 404 Not Found). "
            "The Stage App endpoint may be disabled — toggle Settings → Network → Stage App off "
            "and on again.");
}

}  // namespace
}  // namespace propresenter

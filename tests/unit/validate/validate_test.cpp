/*
 * Checks which host and path texts are accepted and the exact message for each refusal. The host
 * and path tables use the same case type and the same outcome helper, where an empty error stands
 * for acceptance. Further tests look at what an accepted host keeps of its input and at the
 * separate conversion of a port to a number. Several cases hold two faults at once and so pin down
 * the order of the checks: control characters first, then the host part, then the port part.
 */
#include "src/propresenter/validate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using propresenter::validate_host;
using propresenter::validate_path;

const std::string invalid_characters = "host contains invalid characters";
const std::string host_empty = "host is empty";

// The name is quoted as it stands after trimming, so callers pass it without outer white space.
std::string not_an_address(const std::string& name) {
  return "host \"" + name + "\" is not a valid IP address or 'localhost'";
}

std::string not_local(const std::string& address) {
  return "host " + address +
         " is not on the local network \u2014 ProPresenter is only reachable on loopback or LAN "
         "addresses";
}

struct Case {
  std::string input;
  std::string error;  // empty: accepted
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failing case would show as raw bytes instead of its input.
void PrintTo(const Case& c, std::ostream* out) {
  *out << '"' << c.input << '"';
}

// Accepted, or refused with exactly the case's text.
template <class Checked>
void expect_outcome(const Checked& result, const Case& expected) {
  // Works for host and path results alike, since it needs only ok() and error(). The refusal
  // branch asserts first, because error() is only worth comparing once the result is known to be a
  // refusal.
  if (expected.error.empty()) {
    EXPECT_TRUE(result.ok()) << result.error();
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), expected.error);
  }
}

class HostCheck : public testing::TestWithParam<Case> {};

TEST_P(HostCheck, AcceptsOrNamesTheFault) {
  expect_outcome(validate_host(GetParam().input), GetParam());
}

// Case and outer white space do not matter for localhost, and the port may be left out. Other
// names are refused rather than looked up, including "localhost." with its trailing dot and names
// under .local.
INSTANTIATE_TEST_SUITE_P(
    Names, HostCheck,
    testing::Values(Case{"localhost:49186", ""}, Case{"LOCALHOST:1", ""},
                    Case{"  LocalHost  :49186", ""}, Case{"localhost", ""},
                    Case{"localhost.:1", not_an_address("localhost.")},
                    Case{"local host:1", not_an_address("local host")},
                    Case{"studio-mac.local:49186", not_an_address("studio-mac.local")},
                    // Only ASCII letters fold: the long s folds to s in Unicode, not here.
                    Case{"LOCALHO\u017FT:1", not_an_address("LOCALHO\u017FT")}));

INSTANTIATE_TEST_SUITE_P(
    UnicodeWhiteSpace, HostCheck,
    testing::Values(Case{"\u00A0localhost\u3000:49186", ""}, Case{"\u3000192.168.1.42\u00A0:1", ""},
                    Case{"\u2028\u0085\u205F127.0.0.1\u1680\u202F\u2009", ""},
                    // Trimmed before quoting; inner white space stays.
                    Case{"\u00A0 my\u00A0mac \u3000:1", not_an_address("my\u00A0mac")},
                    // Not white space: zero-width space and byte-order mark.
                    Case{"\u200Blocalhost:1", not_an_address("\u200Blocalhost")},
                    Case{"\uFEFF127.0.0.1:1", not_an_address("\uFEFF127.0.0.1")}));

INSTANTIATE_TEST_SUITE_P(Ranges, HostCheck,
                         testing::Values(Case{"192.168.1.42:49186", ""}, Case{"192.168.1.42", ""},
                                         Case{"127.0.0.1:1", ""}, Case{"127.255.255.255:1", ""},
                                         Case{"10.0.0.5:1", ""}, Case{"10.255.255.255:1", ""},
                                         Case{"172.16.0.1:1", ""}, Case{"172.31.255.255:1", ""},
                                         Case{"172.15.255.255:1", not_local("172.15.255.255")},
                                         Case{"172.32.0.1:1", not_local("172.32.0.1")},
                                         Case{"169.254.10.20:1", ""},
                                         Case{"169.253.0.1:1", not_local("169.253.0.1")},
                                         Case{"192.167.0.1:1", not_local("192.167.0.1")},
                                         Case{"0.0.0.0:1", not_local("0.0.0.0")},
                                         Case{"100.64.0.1:1", not_local("100.64.0.1")},
                                         Case{"8.8.8.8:53", not_local("8.8.8.8")},
                                         Case{"224.0.0.1:1", not_local("224.0.0.1")},
                                         Case{"255.255.255.255:1", not_local("255.255.255.255")},
                                         // The host part fails before the port part is looked at.
                                         Case{"8.8.8.8:x", not_local("8.8.8.8")},
                                         Case{" 8.8.8.8 :1", not_local("8.8.8.8")}));

INSTANTIATE_TEST_SUITE_P(
    AddressForms, HostCheck,
    testing::Values(Case{"192.168.001.1:1", not_an_address("192.168.001.1")},
                    Case{"127.1:1", not_an_address("127.1")},
                    Case{"127.0.0:1", not_an_address("127.0.0")},
                    Case{"127.0.0.1.1:1", not_an_address("127.0.0.1.1")},
                    Case{"127.0.0.:1", not_an_address("127.0.0.")},
                    Case{".127.0.0.1:1", not_an_address(".127.0.0.1")},
                    Case{"127..0.1:1", not_an_address("127..0.1")},
                    Case{"127.0.0.256:1", not_an_address("127.0.0.256")},
                    Case{"127.0.0.1000:1", not_an_address("127.0.0.1000")},
                    Case{"0x7f.0.0.1:1", not_an_address("0x7f.0.0.1")},
                    Case{"127.0.0.+1:1", not_an_address("127.0.0.+1")},
                    Case{"2130706433:1", not_an_address("2130706433")}, Case{"127.0.0.0:1", ""},
                    Case{"10.0.0.0", ""},
                    // IPv6 is cut at its first ':' and never reaches the address step.
                    Case{"::1", host_empty}, Case{"[::1]:49186", not_an_address("[")},
                    Case{"fe80::1", not_an_address("fe80")}));

// White space alone counts as empty, because the host part is trimmed before it is tested, and
// Unicode spaces are trimmed too.
INSTANTIATE_TEST_SUITE_P(EmptyHost, HostCheck,
                         testing::Values(Case{"", host_empty}, Case{":49186", host_empty},
                                         Case{"   :49186", host_empty},
                                         Case{"\u00A0\u3000", host_empty}));

INSTANTIATE_TEST_SUITE_P(PortPart, HostCheck,
                         testing::Values(Case{"10.0.0.5:", ""}, Case{"10.0.0.5:0123456789", ""},
                                         Case{"10.0.0.5:99999999", ""},
                                         Case{"10.0.0.5:49a", invalid_characters},
                                         Case{"10.0.0.5:49/1", invalid_characters},
                                         Case{"10.0.0.5:49:1", invalid_characters},
                                         Case{"10.0.0.5: 49", invalid_characters},
                                         Case{"10.0.0.5:+49", invalid_characters},
                                         Case{"localhost:\u0661", invalid_characters}));

// The explicit length of 12 takes in the NUL after the 11 visible characters; built from the bare
// literal, the string would end before it. A lone newline is reported as an invalid character, not
// as an empty host, because this check runs before trimming.
INSTANTIATE_TEST_SUITE_P(
    ControlBytes, HostCheck,
    testing::Values(Case{"local\thost:1", invalid_characters},
                    Case{"localhost:49186\n", invalid_characters},
                    Case{"\r127.0.0.1:1", invalid_characters},
                    Case{std::string("127.0.0.1:1\0", 12), invalid_characters},
                    Case{"127.0.0.1:1\x7F", invalid_characters},
                    // Checked before everything else, even for a refused address.
                    Case{"8.8.8.8\t:1", invalid_characters}, Case{"\n", invalid_characters}));

struct Parts {
  std::string input;
  std::string name;
  std::optional<std::string> port;
};

// Trimming serves only the check, so the accepted parts keep their outer spaces, and anyone who
// needs the bare name must trim it again. No colon gives no port at all, while a colon with
// nothing after it gives an empty one.
TEST(AcceptedHost, KeepsTheTextAndSplitsAtTheFirstColonWithoutTrimming) {
  for (const Parts& expected :
       {Parts{"localhost:49186", "localhost", "49186"},
        Parts{"  LocalHost\u00A0:049", "  LocalHost\u00A0", "049"},
        Parts{"192.168.1.42", "192.168.1.42", std::nullopt}, Parts{"10.0.0.5:", "10.0.0.5", ""}}) {
    SCOPED_TRACE(expected.input);
    const auto address = validate_host(expected.input);
    // Ends the test before the fields of a refused result are read.
    ASSERT_TRUE(address.ok()) << address.error();
    EXPECT_EQ(address->text, expected.input);
    EXPECT_EQ(address->name, expected.name);
    EXPECT_EQ(address->port, expected.port);
  }
}

TEST(PortNumber, IsDecimalWithinSixteenBits) {
  using propresenter::port_number;
  EXPECT_EQ(port_number("49186"), 49186);
  // Leading zeros are dropped and do not switch to octal.
  EXPECT_EQ(port_number("0080"), 80);
  EXPECT_EQ(port_number("0"), 0);
  EXPECT_EQ(port_number("65535"), 65535);
  // 65536 is one past the largest 16-bit value, and 99999999999 does not fit in 32 bits either, so
  // a value that wrapped round would show up here. Signs and trailing letters are refused, not
  // skipped.
  for (std::string_view refused : {"", "65536", "70000", "99999999999", "+1", "-1", "1a"}) {
    EXPECT_EQ(port_number(refused), std::nullopt) << refused;
  }
}

class PathCheck : public testing::TestWithParam<Case> {};

TEST_P(PathCheck, AcceptsOrNamesTheFault) {
  expect_outcome(validate_path(GetParam().input), GetParam());
}

const std::string not_relative = "path must be a relative path (e.g. v1/status/slide)";
const std::string path_invalid = "path contains invalid characters";

INSTANTIATE_TEST_SUITE_P(Paths, PathCheck,
                         testing::Values(Case{"", ""}, Case{"/", ""}, Case{"v1/status/slide", ""},
                                         Case{"/v1/status/slide", ""}, Case{"v1/x?y=1", ""},
                                         Case{"../x", ""}, Case{"a//b #%20 \u00E9", ""},
                                         Case{"http:/x", ""},
                                         Case{"HTTPS://example.com/x", not_relative},
                                         Case{"http://192.168.1.42/v1", not_relative},
                                         Case{"v1/go?to=a://b", not_relative},
                                         Case{"://", not_relative},
                                         Case{"v1/status\n", path_invalid},
                                         Case{"v1\t", path_invalid}, Case{"v1\x7F", path_invalid},
                                         // Control characters are judged first.
                                         Case{"http://x\r", path_invalid}));

}  // namespace

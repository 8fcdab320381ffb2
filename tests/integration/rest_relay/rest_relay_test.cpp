/*
 * Runs the REST relay against a scripted TCP peer on loopback and compares both sides of the
 * exchange as exact text. The relay's coroutine runs on the fixture's runtime and the peer on a
 * thread of its own, while the test thread blocks on futures from both, each wait bounded by
 * hang_bound. Results are flattened to one string, so a value and an error can be checked in the
 * same way. A peer serves a single connection, which is why each exchange builds a new one.
 */
#include "src/propresenter/rest_relay.h"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

namespace net = boost::asio;
using net::ip::tcp;
using namespace std::chrono_literals;

constexpr auto hang_bound = 30s;  // far beyond any expected run; only a broken relay reaches it
// Gives no Content-Length, so the body that follows lasts until the peer closes.
const std::string ok_head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";

// What the scripted peer does once it has read a whole request.
struct Reply {
  std::string bytes;       // sent as they are, then the peer closes
  bool hold_open = false;  // send nothing more and keep the connection until the client closes
};

// A raw TCP peer on 127.0.0.1 that serves one connection: it records the request up to its empty
// line and answers as scripted.
class ScriptedPeer {
 public:
  // The acceptor already listens by now, so a client may connect before the thread reaches
  // async_accept. The coroutine is spawned first because run() would return at once without work.
  explicit ScriptedPeer(Reply reply) : reply_(std::move(reply)) {
    net::co_spawn(io_, serve(), net::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  // stop() abandons a coroutine that is still waiting, so a peer nobody connected to does not hang
  // here. The join keeps the thread from using members that are being destroyed.
  ~ScriptedPeer() {
    io_.stop();
    thread_.join();
  }

  unsigned short port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Good for one call per peer, because get() uses up the future.
  std::string request() {
    if (request_.wait_for(hang_bound) != std::future_status::ready) {
      ADD_FAILURE() << "the peer received no request";
      return "";
    }
    return request_.get();
  }

  // Whether the client closed a connection that the peer held open.
  bool saw_client_close() {
    return client_closed_.wait_for(hang_bound) == std::future_status::ready;
  }

 private:
  net::awaitable<void> serve() {
    constexpr auto step = net::as_tuple(net::use_awaitable);
    auto [accept_error, socket] = co_await acceptor_.async_accept(step);
    if (accept_error)
      co_return;
    std::string request;
    // The read may also take in bytes that follow the empty line. They stay in the recorded
    // request, so a client that sent a body too could fail the exact comparison.
    co_await net::async_read_until(socket, net::dynamic_buffer(request), "\r\n\r\n", step);
    // Handed over before the reply is written, so the request is available even when the client
    // cuts the response short.
    received_.set_value(request);
    // Errors are expected here: the relay stops reading a response that is too long.
    co_await net::async_write(socket, net::buffer(reply_.bytes), step);
    // Without hold_open the coroutine ends here and destroys its socket, which closes the
    // connection and so marks the end of the body.
    if (reply_.hold_open) {
      char byte;
      // The client has nothing more to send, so this read waits until the connection ends. Only an
      // orderly close gives eof; a reset leaves closed_ unset.
      const auto read = co_await socket.async_read_some(net::buffer(&byte, 1), step);
      if (std::get<0>(read) == net::error::eof)
        closed_.set_value();
    }
  }

  Reply reply_;
  net::io_context io_;
  // Port 0 lets the system pick a free port. The order of the members matters: port_ reads it from
  // the open acceptor, and each future is taken from the promise declared above it.
  tcp::acceptor acceptor_{io_, {net::ip::make_address_v4("127.0.0.1"), 0}};
  unsigned short port_ = acceptor_.local_endpoint().port();
  std::promise<std::string> received_;
  std::future<std::string> request_ = received_.get_future();
  std::promise<void> closed_;
  std::future<void> client_closed_ = closed_.get_future();
  std::thread thread_;
};

class RestRelay : public testing::Test {
 protected:
  // Blocks until the relay's coroutine has finished. One that hangs comes back as an ordinary
  // error after hang_bound, so the comparison fails and the run goes on.
  shell::Result<nlohmann::json> rest_get(std::string host, std::string path,
                                         propresenter::RestLimits limits = {}) {
    auto result = net::co_spawn(
        runtime_.executor(),
        propresenter::propresenter_rest_get(runtime_, std::move(host), std::move(path), limits),
        net::use_future);
    if (result.wait_for(hang_bound) != std::future_status::ready) {
      return shell::fail("the relay did not finish");
    }
    return result.get();
  }

  // The value written back as JSON, or the error text.
  std::string outcome(const shell::Result<nlohmann::json>& result) {
    return result.ok() ? result->dump() : "error: " + result.error();
  }

  shell::Runtime runtime_;
};

// The whole request as the relay must send it, byte for byte: the order of the header lines
// counts, and nothing may follow the empty line.
std::string request_for(const std::string& target, const std::string& host) {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host +
         "\r\nConnection: close\r\nUser-Agent: Veloriant-Desktop\r\n\r\n";
}

// All leading slashes give way to exactly one, so "///v1/status/slide" and "v1/status/slide" ask
// for the same target and an empty path asks for "/". The rest goes out untouched: inner double
// slashes, "..", "%20" and the query are not normalised.
TEST_F(RestRelay, SendsOneGetWithTheStrippedPathAndTheHostAsPassed) {
  const struct {
    std::string path;
    std::string target;
  } cases[] = {{"/v1/status/slide", "/v1/status/slide"},
               {"///v1/status/slide", "/v1/status/slide"},
               {"v1/status/slide", "/v1/status/slide"},
               {"", "/"},
               {"/", "/"},
               {"v1/x?y=1", "/v1/x?y=1"},
               {"/a//b/../c%20d", "/a//b/../c%20d"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ScriptedPeer peer({ok_head + "{}"});
    EXPECT_EQ(outcome(rest_get(peer.address(), c.path)), "{}");
    EXPECT_EQ(peer.request(), request_for(c.target, peer.address()));
  }
}

// The Host line must carry the name as the caller wrote it, not the address it resolved to.
TEST_F(RestRelay, ResolvesLocalhostAndSendsItInTheHostLine) {
  ScriptedPeer peer({ok_head + "[true]"});
  const std::string host = "localhost:" + std::to_string(peer.port());
  EXPECT_EQ(outcome(rest_get(host, "v1/status/slide")), "[true]");
  EXPECT_EQ(peer.request(), request_for("/v1/status/slide", host));
}

// In the chunked case the sizes 6 and 3 cover {"a":[ and 1]}, which join to {"a":[1]}; the
// extension and the trailer vanish. The broken chunk promises 9 bytes, but the peer closes after
// 4. Keys sort by their UTF-8 bytes, so "B" comes before "a" and "é" last. At depth 129 the
// reported column is that of the 129th bracket, the first one too deep.
TEST_F(RestRelay, TurnsEachResponseIntoItsValueOrItsFault) {
  const struct {
    std::string name;
    std::string response;
    std::string expected;
  } cases[] = {
      {"status is not looked at", "HTTP/1.1 404 Not Found\r\n\r\n{\"error\":\"no such slide\"}",
       R"({"error":"no such slide"})"},
      {"members in byte order, last duplicate kept",
       ok_head + R"({"b":1,"a":1,"\u00e9":3,"a":2,"B":0})",
       "{\"B\":0,\"a\":2,\"b\":1,\"\u00E9\":3}"},
      {"invalid UTF-8 becomes U+FFFD", ok_head + "{\"text\":\"Amazing \xFF\xC3 grace\"}",
       "{\"text\":\"Amazing \uFFFD\uFFFD grace\"}"},
      {"chunked body is decoded",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6;x=y\r\n{\"a\":[\r\n"
       "3\r\n1]}\r\n0\r\nX-Sum: 7\r\n\r\n",
       R"({"a":[1]})"},
      {"broken chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n{}\r\n",
       "error: malformed HTTP response"},
      {"empty body", ok_head,
       "error: parse JSON: syntax error while parsing value - unexpected end of input; expected "
       "'[', '{', or a literal at line 1 column 1"},
      {"no empty line after the header", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n{}",
       "error: malformed HTTP response"},
      {"closes without sending anything", "", "error: malformed HTTP response"},
      {"depth 128", ok_head + std::string(128, '[') + std::string(128, ']'),
       std::string(128, '[') + std::string(128, ']')},
      {"depth 129", ok_head + std::string(129, '[') + std::string(129, ']'),
       "error: parse JSON: nesting deeper than 128 levels at line 1 column 129"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer({c.response});
    EXPECT_EQ(outcome(rest_get(peer.address(), "v1/status/slide")), c.expected);
  }
}

// The cap covers the header as well as the body: 19 bytes of head, 2 quotes and 1048555 letters
// make exactly 1048576.
TEST_F(RestRelay, AcceptsAResponseOfExactlyTheCapAndRefusesOneByteMore) {
  constexpr std::size_t response_cap = 1048576;
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  const std::string text(response_cap - head.size() - 2, 'a');
  const std::string exact = head + '"' + text + '"';
  ASSERT_EQ(exact.size(), response_cap);
  {
    ScriptedPeer peer({exact});
    const auto result = rest_get(peer.address(), "v1/presentation/active");
    // Stops the test on an error, as there would be no value to dereference below.
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, text);
  }
  {
    // A trailing space is valid JSON whitespace, so only the length can be the reason for the
    // refusal.
    ScriptedPeer peer({exact + " "});
    EXPECT_EQ(outcome(rest_get(peer.address(), "v1/presentation/active")),
              "error: response from " + peer.address() + " exceeded 1048576 bytes");
  }
}

TEST_F(RestRelay, ReportsTheSystemsRefusalOnAClosedPort) {
  unsigned short port = 0;
  {
    // Borrows a free port and gives it back at the end of the block, so that nothing is listening
    // there when the relay connects.
    net::io_context io;
    tcp::acceptor listener(io, {net::ip::make_address_v4("127.0.0.1"), 0});
    port = listener.local_endpoint().port();
  }
  // Once as an address and once as a name to resolve; the error must repeat the host as it was
  // passed.
  for (const std::string& host :
       {"127.0.0.1:" + std::to_string(port), "localhost:" + std::to_string(port)}) {
    EXPECT_EQ(outcome(rest_get(host, "v1/status/slide")),
              "error: connect " + host + ": Connection refused (os error 111)");
  }
}

// Each of these fails before a socket is opened.
TEST_F(RestRelay, RefusesBeforeConnecting) {
  // A host without a port is an "invalid socket address", while a port that is empty or above
  // 65535 is an "invalid port value". A full URL is refused as a path even when it names the same
  // host.
  const struct {
    std::string host;
    std::string path;
    std::string error;
  } cases[] = {
      {"8.8.8.8:80", "v1/status/slide",
       "host 8.8.8.8 is not on the local network \u2014 ProPresenter is only reachable on "
       "loopback or LAN addresses"},
      {"localhost:1\n", "v1", "host contains invalid characters"},
      {"192.168.1.42:49186", "http://192.168.1.42:49186/v1",
       "path must be a relative path (e.g. v1/status/slide)"},
      {"192.168.1.42", "v1/status/slide", "connect 192.168.1.42: invalid socket address"},
      {"localhost", "v1/status/slide", "connect localhost: invalid socket address"},
      {"localhost:70000", "v1/status/slide", "connect localhost:70000: invalid port value"},
      {"10.0.0.5:65536", "v1/status/slide", "connect 10.0.0.5:65536: invalid port value"},
      {"10.0.0.5:", "v1/status/slide", "connect 10.0.0.5:: invalid port value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(outcome(rest_get(c.host, c.path)), "error: " + c.error);
  }
}

TEST_F(RestRelay, GivesUpOnAPeerThatNeverAnswersAndClosesTheConnection) {
  ScriptedPeer peer({"", /*hold_open=*/true});
  // With no bytes to send, the peer takes the request and then stays silent. The 500ms limit is
  // far below hang_bound, so the error text comes from the relay and not from rest_get.
  EXPECT_EQ(outcome(rest_get(peer.address(), "v1/status/slide", {.timeout = 500ms})),
            "error: read: timed out");
  // The request arrived whole, so the time ran out while waiting for the response and not while
  // connecting or sending.
  EXPECT_EQ(peer.request(), request_for("/v1/status/slide", peer.address()));
  // Checked while runtime_ is still alive, so the close comes from the relay giving up and not
  // from the fixture being torn down.
  EXPECT_TRUE(peer.saw_client_close()) << "the relay left the connection open";
}

}  // namespace

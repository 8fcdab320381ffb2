/*
 * Accepts connections on one thread and sorts them by their first HTTP request: a WebSocket
 * upgrade becomes a StageSession, a streaming status request a SlideStream, and other requests get
 * one response and a close. Timers and typed commands only put items into the outboxes of sessions
 * and streams, and one writer coroutine per client sends them. As one thread runs every handler,
 * the deck, the client sets and the flags need no locks, but they can change while a coroutine is
 * suspended at a co_await. A signal closes the listener and ends the clients, after which the
 * event loop runs out of work or is stopped.
 */
#include "server.h"

#include <unistd.h>
#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <ctime>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "deck.h"

namespace stage_sim {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using net::awaitable;
using Clock = std::chrono::steady_clock;
// Makes each awaited operation return its error as the first element of a tuple instead of
// throwing it, so callers must look at that element.
constexpr auto no_throw = net::as_tuple(net::use_awaitable);

constexpr auto ping_period = std::chrono::seconds(2);
// Extra messages at a high rate go out in batches, at most this often.
constexpr auto shortest_rate_tick = std::chrono::milliseconds(10);
// How long a shutdown waits for clients to answer their Close.
constexpr auto shutdown_grace = std::chrono::seconds(2);

std::string clock_text() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// "/v1/status/slide", with any number of leading slashes and any query.
bool is_slide_status(std::string_view target) {
  target = target.substr(0, target.find('?'));
  while (!target.empty() && target.front() == '/')
    target.remove_prefix(1);
  return target == "v1/status/slide";
}

// Whether the target asks for the stream: a "chunked=true" in its query.
bool wants_stream(std::string_view target) {
  const auto query = target.find('?');
  if (query == std::string_view::npos)
    return false;
  std::string_view rest = target.substr(query + 1);
  while (!rest.empty()) {
    // The last parameter has no '&' after it, so the end is clamped to the length. For
    // "a=1&chunked=true" the first pass drops four characters and the second matches; a parameter
    // has to match as a whole, so "xchunked=true" does not count.
    const auto end = std::min(rest.find('&'), rest.size());
    if (rest.substr(0, end) == "chunked=true")
      return true;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return false;
}

// The query can stay in place because only the start is compared. "/v1" without a second slash
// does not count.
bool is_api(std::string_view target) {
  while (!target.empty() && target.front() == '/')
    target.remove_prefix(1);
  return target.starts_with("v1/");
}

// One HTTP chunk holding one update: the JSON text and the CR LF CR LF that ends it.
std::string update_chunk(std::string_view status) {
  char size[20];
  // The four bytes of CR LF CR LF belong to the chunk's data and are counted; the final CR LF
  // closes the chunk and is not. A status of 26 bytes gives 30, written "1e".
  std::snprintf(size, sizeof size, "%zx\r\n", status.size() + 4);
  return std::string(size) + std::string(status) + "\r\n\r\n\r\n";
}

// The two client classes hold a Server reference, and their methods that use it are defined after
// the class is complete.
class Server;

// One client of the slide status stream: an HTTP response whose chunks never end until the
// simulator stops. Its writes go through an outbox, one at a time.
class SlideStream : public std::enable_shared_from_this<SlideStream> {
 public:
  SlideStream(tcp::socket socket, Server& server)
      : socket_(std::move(socket)), server_(server), wake_(socket_.get_executor()) {}

  awaitable<void> run(std::string first_status);
  void send(std::string_view status) { enqueue(update_chunk(status)); }
  // The last chunk, then the end of the connection.
  void end() {
    // run() leaves its loop only when this is set and the outbox is empty, so updates already
    // queued and the zero-length last chunk still go out.
    ending_ = true;
    enqueue("0\r\n\r\n");
  }

 private:
  // Cancelling the timer wakes a writer that sleeps on an empty outbox. If the writer is busy
  // sending, the cancel does nothing and the writer finds the new item when it looks at the outbox
  // again.
  void enqueue(std::string bytes) {
    outbox_.push_back(std::move(bytes));
    wake_.cancel();
  }

  tcp::socket socket_;
  Server& server_;
  // Used as a wake-up signal, not a clock: it is set to the end of time and ends by being
  // cancelled.
  net::steady_timer wake_;
  std::deque<std::string> outbox_;
  bool ending_ = false;
};

// One stage-display client. It reads on one coroutine; everything it sends
// goes through an outbox drained by a second one, since a WebSocket stream
// takes one write at a time.
class StageSession : public std::enable_shared_from_this<StageSession> {
 public:
  StageSession(tcp::socket socket, Server& server)
      : ws_(std::move(socket)), server_(server), wake_(ws_.get_executor()) {}

  awaitable<void> run(http::request<http::string_body> upgrade);
  void send(std::string text) { enqueue({Outgoing::message, std::move(text)}); }
  void ping() { enqueue({Outgoing::ping, {}}); }
  void close() { enqueue({Outgoing::close, {}}); }
  void close_and_hold() { enqueue({Outgoing::close_and_hold, {}}); }
  bool authed() const { return authed_; }

 private:
  struct Outgoing {
    enum Kind { message, ping, close, close_and_hold } kind;
    std::string text;
  };

  // Pings and closes take this path too, because they are writes on the same WebSocket stream and
  // must keep their order with the messages.
  void enqueue(Outgoing item) {
    outbox_.push_back(std::move(item));
    wake_.cancel();
  }
  awaitable<void> drain_outbox();
  void answer(std::string_view text);
  void hold_after_close();

  websocket::stream<tcp::socket> ws_;
  Server& server_;
  net::steady_timer wake_;
  std::deque<Outgoing> outbox_;
  bool authed_ = false;
  // Set by run() when reading is over; it tells drain_outbox() to finish.
  bool ended_ = false;
};

class Server {
 public:
  // Keeps a reference to the options, which must outlive the server, but gives the deck its own
  // copy of the slides.
  Server(net::io_context& io, const Options& options)
      : options(options),
        deck(options.slides),
        io_(io),
        acceptor_(io),
        signals_(io, SIGINT, SIGTERM),
        advance_timer_(io),
        rate_timer_(io),
        ping_timer_(io),
        grace_timer_(io),
        input_(io) {}

  bool listen() {
    boost::system::error_code ec;
    tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), options.port);
    // Each step runs only if the one before succeeded, so the message below reports the first
    // error. The address reuse option has to be set before bind to have an effect on it.
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec)
      acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
      acceptor_.bind(endpoint, ec);
    if (!ec)
      acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
      std::cerr << "stage-sim: cannot listen on 127.0.0.1:" << options.port << ": " << ec.message()
                << "\n";
      return false;
    }
    // Asks the socket for its port, since port 0 lets the system choose one. std::endl flushes, so
    // a program reading through a pipe sees the line at once.
    std::cout << "listening 127.0.0.1:" << acceptor_.local_endpoint().port() << std::endl;
    return true;
  }

  void start() {
    signals_.async_wait([this](auto ec, int) {
      if (!ec)
        shut_down();
    });
    net::co_spawn(io_, accept_loop(), net::detached);
    if (options.commands) {
      // Works on a duplicate, so closing input_ at shutdown leaves the process's own standard
      // input descriptor open.
      input_.assign(::dup(STDIN_FILENO));
      net::co_spawn(io_, read_commands(), net::detached);
    }
    // Pings go to sessions that have not logged in as well.
    net::co_spawn(io_,
                  every(ping_timer_, ping_period,
                        [this] {
                          for (auto& session : sessions_)
                            session->ping();
                        }),
                  net::detached);
    if (options.interval.count() > 0) {
      net::co_spawn(io_,
                    every(advance_timer_, options.interval,
                          [this] {
                            deck.advance();
                            broadcast(1);
                          }),
                    net::detached);
    }
    if (options.rate > 0) {
      auto started = Clock::now();
      // Captured by value in a mutable lambda, so the count lives on inside the stored function
      // from one tick to the next.
      std::uint64_t sent = 0;
      // A slow rate wakes once a message.
      const auto rate_tick = std::max<Clock::duration>(
          shortest_rate_tick, std::chrono::microseconds(1'000'000) / options.rate);
      net::co_spawn(io_,
                    every(rate_timer_, rate_tick,
                          [this, started, sent]() mutable {
                            auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                                Clock::now() - started);
                            // Counts what should have gone out since the start, so a late tick
                            // catches up and rounding does not add up. At a rate of 250 the tick
                            // is 10 ms: 10 ms after the start 2 are due, and at 20 ms 5 are due,
                            // so 3 more go out.
                            auto due = options.rate * std::uint64_t(elapsed.count()) / 1'000'000;
                            if (options.stamp) {
                              broadcast_stamped(due - sent);
                            } else {
                              broadcast(due - sent);
                            }
                            sent = due;
                          }),
                    net::detached);
    }
  }

  // Commands read line by line on standard input; see the usage text.
  awaitable<void> read_commands() {
    // One read may bring more than a line, and the rest stays here for the next round. For
    // "close-and-hold\nref" size is 15: the command is the first 14 characters and "ref" remains.
    std::string lines;
    for (;;) {
      auto [ec, size] =
          co_await net::async_read_until(input_, net::dynamic_buffer(lines), '\n', no_throw);
      // The end of standard input stops only this reader; the server goes on.
      if (ec || stopping_)
        co_return;
      const auto command = lines.substr(0, size - 1);
      lines.erase(0, size);
      if (command == "close-and-hold") {
        for (auto& session : sessions_)
          session->close_and_hold();
      } else if (command == "refuse-next-login") {
        // As a changed password does: every client is closed and must log in again.
        refuse_next_login_ = true;
        for (auto& session : sessions_)
          session->close();
      } else {
        std::cerr << "stage-sim: unknown command " << command << "\n";
        continue;
      }
      std::cout << "done " << command << std::endl;
    }
  }

  void hold(int connection) {
    // A release that failed yields a negative descriptor, which is not kept. Those kept are plain
    // numbers that no destructor closes.
    if (connection >= 0)
      held_.push_back(connection);
  }

  // Reads and clears the flag in one step, so one request refuses one login.
  bool take_refusal() { return std::exchange(refuse_next_login_, false); }

  // Which stamped messages went to authenticated clients: every client that
  // authenticates or leaves says so with the number of the last one sent.
  void report(std::string_view what) const {
    if (options.commands)
      std::cout << what << " after " << stamped_ << std::endl;
  }

  // The caller passes its own shared pointer, which keeps the session alive after it leaves the
  // set. During a shutdown the last client to go cancels the grace timer, so the program need not
  // wait out the full time.
  void forget(const std::shared_ptr<StageSession>& session) {
    if (session->authed())
      report("client gone");
    sessions_.erase(session);
    if (stopping_ && sessions_.empty() && streams_.empty())
      grace_timer_.cancel();
  }

  void forget(const std::shared_ptr<SlideStream>& stream) {
    streams_.erase(stream);
    if (stopping_ && sessions_.empty() && streams_.empty())
      grace_timer_.cancel();
  }

  const Options& options;
  Deck deck;

 private:
  // Sends the current slide to every authenticated client, `count` times.
  void broadcast(std::uint64_t count) {
    // A rate tick with nothing due must not send the streams an update either, as they get one per
    // call whatever the count.
    if (count == 0)
      return;
    const auto status = slide_status(deck);
    for (auto& stream : streams_)
      stream->send(status);
    auto frame = stage_frame(deck, clock_text());
    // Sending only queues, and sessions leave the set from their own coroutines, so the set does
    // not change during the loop.
    for (auto& session : sessions_) {
      if (!session->authed())
        continue;
      for (std::uint64_t i = 0; i < count; ++i)
        session->send(frame);
    }
  }

  // Each message numbered and stamped with the moment it is handed to the clients.
  void broadcast_stamped(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
      const auto sent = std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::system_clock::now().time_since_epoch());
      // The first message has number 1. Sessions and streams get the same number and time, and the
      // number rises even if nobody is connected.
      const auto stamp = std::to_string(++stamped_) + " " + std::to_string(sent.count());
      const auto frame = stage_frame(deck.current(), stamp, clock_text());
      for (auto& session : sessions_) {
        if (session->authed())
          session->send(frame);
      }
      const auto status = slide_status(deck.current(), stamp);
      for (auto& stream : streams_)
        stream->send(status);
    }
  }

  // Waits a full period before the first tick and starts each new period after the tick has run,
  // so ticks drift by the time they take. The timer must outlive the coroutine, which holds a
  // reference to it.
  awaitable<void> every(net::steady_timer& timer, Clock::duration period,
                        std::function<void()> tick) {
    for (;;) {
      timer.expires_after(period);
      auto [ec] = co_await timer.async_wait(no_throw);
      // Cancelling does not undo a wait that has already expired, so the flag is needed besides
      // the error.
      if (ec || stopping_)
        co_return;
      tick();
    }
  }

  awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor_.async_accept(no_throw);
      // Comes before the error check because shutdown closes the acceptor; the failed accept would
      // otherwise be taken for a passing fault and retried.
      if (stopping_)
        co_return;
      if (ec) {
        // Out of descriptors and the like: breathe, then go on accepting.
        net::steady_timer pause(io_, std::chrono::milliseconds(50));
        co_await pause.async_wait(no_throw);
        continue;
      }
      // Each message goes out when it is sent, not after the client's
      // acknowledgement of the one before (which may wait 40 ms).
      socket.set_option(tcp::no_delay(true), ec);
      // Runs on its own, so a client slow to send its request does not hold up the next accept.
      net::co_spawn(io_, serve_connection(std::move(socket)), net::detached);
    }
  }

  awaitable<void> serve_connection(tcp::socket socket) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    auto [ec, size] = co_await http::async_read(socket, buffer, request, no_throw);
    if (ec)
      co_return;
    // The target must match exactly, with no query or extra slash. Once stopping, no session is
    // added, because shut_down() has already gone through the set and the newcomer would miss its
    // Close.
    if (websocket::is_upgrade(request) && request.target() == "/stagedisplay" && !stopping_) {
      auto session = std::make_shared<StageSession>(std::move(socket), *this);
      sessions_.insert(session);
      co_await session->run(std::move(request));
      co_return;
    }
    const bool api_off = options.no_api && is_api(request.target());
    bool slide =
        request.method() == http::verb::get && is_slide_status(request.target()) && !api_off;
    // During a shutdown a streaming request falls through to the single response below.
    if (slide && wants_stream(request.target()) && !stopping_) {
      auto stream = std::make_shared<SlideStream>(std::move(socket), *this);
      streams_.insert(stream);
      co_await stream->run(slide_status(deck));
      co_return;
    }
    http::response<http::string_body> response{slide ? http::status::ok : http::status::not_found,
                                               11};
    response.set(http::field::content_type, "application/json");
    response.set(http::field::connection, "close");
    response.body() = slide ? slide_status(deck) : R"({"error":"not found"})";
    // Sets Content-Length from the body, so it has to follow the line that fills it.
    response.prepare_payload();
    co_await http::async_write(socket, response, no_throw);
    socket.shutdown(tcp::socket::shutdown_send, ec);
  }

  void shut_down() {
    // Set first, so the coroutines woken by the closes and cancels below find it and return.
    stopping_ = true;
    acceptor_.close();
    boost::system::error_code ignored;
    input_.close(ignored);
    for (auto* timer : {&advance_timer_, &rate_timer_, &ping_timer_})
      timer->cancel();
    for (auto& stream : streams_)
      stream->end();
    // With no clients there is nobody to wait for, and starting the grace timer would only delay
    // the exit.
    if (sessions_.empty() && streams_.empty())
      return;
    for (auto& session : sessions_)
      session->close();
    grace_timer_.expires_after(shutdown_grace);
    grace_timer_.async_wait([this](auto ec) {
      // Reached without an error only when the time ran out with clients still there; stopping the
      // loop then drops them.
      if (!ec)
        io_.stop();
    });
  }

  net::io_context& io_;
  tcp::acceptor acceptor_;
  net::signal_set signals_;
  net::steady_timer advance_timer_;
  net::steady_timer rate_timer_;
  net::steady_timer ping_timer_;
  net::steady_timer grace_timer_;
  net::posix::stream_descriptor input_;
  std::set<std::shared_ptr<StageSession>> sessions_;
  std::set<std::shared_ptr<SlideStream>> streams_;
  std::vector<int> held_;  // connections closed by a Close frame only
  // Number of the last stamped message, 0 before the first and whenever stamping is off.
  std::uint64_t stamped_ = 0;
  bool refuse_next_login_ = false;
  bool stopping_ = false;
};

awaitable<void> SlideStream::run(std::string first_status) {
  // Keeps the object alive until the coroutine ends, even after forget() has dropped the set's
  // pointer.
  auto self = shared_from_this();
  // A client sends nothing after its request: anything read is its leaving.
  net::co_spawn(
      socket_.get_executor(),
      [self]() -> awaitable<void> {
        char ignored[64];
        // Data, an end of file, an error and the close at the end of run() all finish this read
        // alike. The outbox is then emptied, so the writer stops without sending what was left.
        co_await self->socket_.async_read_some(net::buffer(ignored), no_throw);
        self->ending_ = true;
        self->outbox_.clear();
        self->wake_.cancel();
      },
      net::detached);
  // Pushed directly because the writing loop has not started and there is nothing to wake. The
  // response head goes out together with the first update.
  outbox_.push_back(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
      update_chunk(first_status));
  for (;;) {
    if (outbox_.empty()) {
      if (ending_)
        break;
      // Nothing can be queued between the check for an empty outbox and this wait, as no other
      // handler runs in between, so no wake-up is lost.
      wake_.expires_at(net::steady_timer::time_point::max());
      co_await wake_.async_wait(no_throw);
      continue;
    }
    // Moved out of the outbox so the bytes stay valid during the write, even if the watcher clears
    // the outbox meanwhile.
    auto bytes = std::move(outbox_.front());
    outbox_.pop_front();
    auto [ec, written] = co_await net::async_write(socket_, net::buffer(bytes), no_throw);
    if (ec)
      break;
  }
  // The client sent nothing unread, so this ends the connection with a FIN, and the watch on it.
  boost::system::error_code ignored;
  socket_.close(ignored);
  server_.forget(self);
}

awaitable<void> StageSession::run(http::request<http::string_body> upgrade) {
  auto self = shared_from_this();
  // serve_connection() has already read the upgrade request, so it is handed over instead of being
  // read from the socket.
  auto [ec] = co_await ws_.async_accept(upgrade, no_throw);
  if (!ec) {
    // Started after the handshake, since no frame may be sent before it; items queued earlier wait
    // in the outbox.
    net::co_spawn(
        ws_.get_executor(), [self] { return self->drain_outbox(); }, net::detached);
    beast::flat_buffer buffer;
    for (;;) {
      auto [read_ec, size] = co_await ws_.async_read(buffer, no_throw);
      if (read_ec)
        break;
      if (ws_.got_text())
        answer(beast::buffers_to_string(buffer.data()));
      // Empties the buffer; otherwise the next message would be appended to this one.
      buffer.consume(buffer.size());
    }
  }
  // The writer may be asleep on an empty outbox, so it needs the cancel to notice the flag.
  ended_ = true;
  wake_.cancel();
  server_.forget(self);
}

// Writes a Close frame (code 1001, unmasked as a server's is) and takes the
// connection away from the WebSocket stream, which would otherwise answer the
// client's Close by ending it. The server keeps it open, unread, until it exits.
void StageSession::hold_after_close() {
  static constexpr unsigned char close_frame[] = {0x88, 0x02, 0x03, 0xE9};
  boost::system::error_code ec;
  net::write(ws_.next_layer(), net::buffer(close_frame), ec);
  // Giving up the descriptor also ends the pending read, so run() finishes and the session is
  // forgotten while the connection stays open.
  if (!ec)
    server_.hold(ws_.next_layer().release(ec));
}

void StageSession::answer(std::string_view text) {
  // With exceptions turned off, text that is not JSON gives a discarded value, which is not an
  // object and is ignored below.
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object())
    return;
  auto acn = message.find("acn");
  if (acn == message.end() || *acn != "ath")
    return;
  auto password = message.find("pwd");
  // The refusal is asked for last, so a login with a wrong password does not use it up. A refused
  // client stays connected and may try again.
  if (password == message.end() || *password != server_.options.password ||
      server_.take_refusal()) {
    send(R"({"acn":"ath","ath":false,"err":"Invalid Password"})");
    return;
  }
  // Set before the report with no suspension in between: after "client authed after 7", the first
  // stamped message this client gets is number 8.
  authed_ = true;
  server_.report("client authed");
  send(R"({"acn":"ath","ath":true,"err":""})");
  // Shows the current slide at once, without waiting for the next change.
  send(stage_frame(server_.deck, clock_text()));
}

awaitable<void> StageSession::drain_outbox() {
  while (!ended_) {
    if (outbox_.empty()) {
      wake_.expires_at(net::steady_timer::time_point::max());
      co_await wake_.async_wait(no_throw);
      continue;
    }
    auto item = std::move(outbox_.front());
    outbox_.pop_front();
    boost::system::error_code ec;
    switch (item.kind) {
      case Outgoing::message:
        // The text belongs to the local item, which lives in the coroutine until the write is
        // complete.
        std::tie(ec, std::ignore) = co_await ws_.async_write(net::buffer(item.text), no_throw);
        break;
      case Outgoing::ping:
        std::tie(ec) = co_await ws_.async_ping({}, no_throw);
        break;
      case Outgoing::close:
        co_await ws_.async_close(websocket::close_code::going_away, no_throw);
        // Nothing may follow a Close, so the writer ends here and anything queued later is never
        // sent.
        co_return;
      case Outgoing::close_and_hold:
        hold_after_close();
        co_return;
    }
    // A failed write ends only the writer; removing the session is left to run().
    if (ec)
      co_return;
  }
}

}  // namespace

// Returns 1 if the port cannot be bound and 0 after a shutdown. The io_context is declared before
// the server, so it outlives the sockets and timers that depend on it, and run() blocks until the
// work is done or the grace timer stops it.
int serve(const Options& options) {
  net::io_context io(1);
  Server server(io, options);
  if (!server.listen())
    return 1;
  server.start();
  io.run();
  return 0;
}

}  // namespace stage_sim

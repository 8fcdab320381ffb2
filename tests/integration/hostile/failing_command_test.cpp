// A command body that throws is a bug, but the page must still get its one answer and the
// application must go on serving. No body of the application's own throws on any input we know
// of, so these bodies throw on purpose, through the dispatcher's own task start.

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <stdexcept>

#include "src/lib/dispatcher.h"
#include "tests/support/headless_app.h"

namespace {

namespace net = boost::asio;

net::awaitable<shell::Result<nlohmann::json>> throws_at_once(const shell::App&,
                                                             const shell::Arguments&) {
  throw std::runtime_error("a bug");
  co_return nullptr;
}

net::awaitable<shell::Result<nlohmann::json>> throws_after_waiting(const shell::App&,
                                                                   const shell::Arguments&) {
  co_await net::post(co_await net::this_coro::executor, net::use_awaitable);
  throw std::logic_error("a later bug");
}

net::awaitable<shell::Result<nlohmann::json>> answers(const shell::App&,
                                                      const shell::Arguments& arguments) {
  co_return arguments.value("echo");
}

testing_support::HeadlessApp& shell_app() {
  static auto* app = new testing_support::HeadlessApp([](shell::Builder& builder) {
    builder.invoke_handler([](const shell::App& app, shell::CommandRequest& request) {
      const auto body = request.name == "throws_at_once"         ? throws_at_once
                        : request.name == "throws_after_waiting" ? throws_after_waiting
                        : request.name == "answers"              ? answers
                                                                 : nullptr;
      if (!body)
        return false;
      veloriant::start_command(app, std::move(request), body);
      return true;
    });
  });
  return *app;
}

TEST(FailingCommand, IsAnsweredWithARejectionAndTheAppServesOn) {
  const auto page = shell_app().app().configuration().base_address;
  for (int round = 0; round < 2; ++round) {
    for (const char* command : {"throws_at_once", "throws_after_waiting"}) {
      SCOPED_TRACE(command);
      const auto answer = shell_app().invoke(page, command, nlohmann::json::object());
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.json, "\"the command failed unexpectedly\"");
    }
    const auto answer = shell_app().invoke(page, "answers", {{"echo", {1, "two"}}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, R"([1,"two"])");
  }
}

}  // namespace

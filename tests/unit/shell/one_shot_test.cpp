#include "shell/runtime/one_shot.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace net = boost::asio;

// Receives once on `context` and runs it until the receive has completed.
std::optional<std::string> receive_on(net::io_context& context,
                                      shell::OneShotReceiver<std::string>& receiver) {
  std::optional<std::string> got;
  bool done = false;
  net::co_spawn(
      context,
      [&]() -> net::awaitable<void> {
        got = co_await receiver.receive();
        done = true;
      },
      net::detached);
  context.run();
  EXPECT_TRUE(done);
  return got;
}

TEST(OneShot, AValueSentFromAnotherThreadWakesTheWaitingTask) {
  net::io_context context;
  auto [sender, receiver] = shell::make_one_shot<std::string>(context.get_executor());
  std::thread sending([sender = std::move(sender)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::move(sender).send("answer");
  });
  EXPECT_EQ(receive_on(context, receiver), "answer");
  sending.join();
  EXPECT_TRUE(receiver.ready());
}

TEST(OneShot, ADroppedSenderWakesTheReceiverWithNothing) {
  net::io_context context;
  auto [sender, receiver] = shell::make_one_shot<std::string>(context.get_executor());
  EXPECT_FALSE(receiver.ready());
  { auto dropped = std::move(sender); }
  EXPECT_TRUE(receiver.ready());
  EXPECT_EQ(receive_on(context, receiver), std::nullopt);
}

TEST(OneShot, BothGoneIsReadyOnlyOnceTheReceiverHasLetGoToo) {
  net::io_context context;
  auto [sender, receiver] = shell::make_one_shot(context.get_executor());
  auto both_gone = sender.both_gone();
  std::move(sender).send();
  EXPECT_EQ(both_gone.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  { auto dropped = std::move(receiver); }
  EXPECT_EQ(both_gone.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

}  // namespace

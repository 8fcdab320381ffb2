#include "src/qr_save/save_png_with_dialog.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <optional>

#include "shell/blocking.h"
#include "src/qr_save/replace_file.h"

namespace qr_save {
namespace {

namespace asio = boost::asio;

// One outcome of the dialog, passed from the main thread to the waiting task.
using OutcomeChannel = asio::experimental::concurrent_channel<void(boost::system::error_code,
                                                                   std::optional<std::string>)>;

// Owned by the dialog's callback. It sends the outcome once; when the callback is dropped without
// having been called, it closes the channel so that the task does not wait forever.
class OutcomeSender {
 public:
  explicit OutcomeSender(std::shared_ptr<OutcomeChannel> channel) : channel_(std::move(channel)) {}
  ~OutcomeSender() {
    if (!sent_)
      channel_->close();
  }
  OutcomeSender(const OutcomeSender&) = delete;
  OutcomeSender& operator=(const OutcomeSender&) = delete;

  void send(std::optional<std::string> outcome) {
    if (!sent_)
      sent_ = channel_->try_send(boost::system::error_code(), std::move(outcome));
  }

 private:
  std::shared_ptr<OutcomeChannel> channel_;
  bool sent_ = false;
};

}  // namespace

asio::awaitable<shell::Result<bool>> save_png_with_dialog(const shell::App& app,
                                                          std::string default_name,
                                                          std::vector<std::uint8_t> bytes) {
  auto channel = std::make_shared<OutcomeChannel>(co_await asio::this_coro::executor, 1);
  app.show_save_dialog(
      {.filters = {{"PNG image", {"png"}}}, .default_name = std::move(default_name)},
      [sender = std::make_shared<OutcomeSender>(channel)](std::optional<std::string> outcome) {
        sender->send(std::move(outcome));
      });

  auto [closed, outcome] = co_await channel->async_receive(asio::as_tuple(asio::use_awaitable));
  if (closed)
    co_return shell::fail("channel closed");
  if (!outcome)
    co_return false;

  // Named, not a temporary in the co_await: GCC 12 destroys such a lambda's captures twice.
  auto write = [path = std::move(*outcome), bytes = std::move(bytes)] {
    return replace_file(path, bytes);
  };
  try {
    auto written = co_await shell::run_blocking(app.runtime(), std::move(write));
    if (!written)
      co_return shell::fail(std::move(written).error());
  } catch (...) {
    co_return shell::fail("background task failed");
  }
  co_return true;
}

}  // namespace qr_save

#include "src/qr_save/save_png_with_dialog.h"

#include <boost/asio/this_coro.hpp>
#include <memory>
#include <optional>

#include "shell/runtime/blocking.h"
#include "shell/runtime/one_shot.h"
#include "src/qr_save/replace_file.h"

namespace qr_save {

namespace net = boost::asio;

net::awaitable<shell::Result<bool>> save_png_with_dialog(const shell::App& app,
                                                         std::string default_name,
                                                         std::vector<std::uint8_t> bytes) {
  // The dialog's callback may be copied, so its copies share the one sender; dropping them all
  // unanswered wakes the task too.
  auto [sender, receiver] =
      shell::make_one_shot<std::optional<std::string>>(co_await net::this_coro::executor);
  app.show_save_dialog(
      {.filters = {{"PNG image", {"png"}}}, .default_name = std::move(default_name)},
      [sender = std::make_shared<decltype(sender)>(std::move(sender))](
          std::optional<std::string> outcome) { std::move(*sender).send(std::move(outcome)); });

  auto answer = co_await receiver.receive();
  if (!answer)
    co_return shell::fail("channel closed");
  auto& outcome = *answer;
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

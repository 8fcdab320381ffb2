// A save whose dialog outcome never comes must end with "channel closed", not
// wait forever.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>

#include "shell/app/builder.h"
#include "src/qr_save/save_png_with_dialog.h"

namespace {

// The two points at which the outcome can get lost: once the dialog has been asked for, or before
// the request gets that far.
enum class Loss { dialog_drops_its_callback, request_never_reaches_the_main_thread };

// A backend that loses every save request in one of the two ways a real one could.
class LosingBackend final : public shell::Backend {
 public:
  explicit LosingBackend(Loss loss) : loss_(loss) {}

  // Either runs the task at once on the calling thread, or lets it be destroyed unrun together
  // with whatever it captured.
  void post(std::function<void()> task) override {
    if (loss_ == Loss::dialog_drops_its_callback)
      task();
  }
  // The callback arrives by value and is destroyed uncalled, so no outcome is ever reported, not
  // even a cancelled dialog.
  void show_save_dialog(shell::SaveDialogRequest, shell::SaveDialogCallback) override {}

  // From here on the overrides only complete the interface with fixed answers.
  shell::Result<void> run(const shell::ShellConfiguration&, shell::BackendHost&) override {
    return {};
  }
  void quit() override {}
  void evaluate_script(const std::string&, const std::string&) override {}
  void deliver_events(const std::string&, const std::string&, std::function<void()>) override {}
  bool deliver_events_now(const std::string&, const std::string&) override { return true; }
  shell::Result<void> open_address(const std::string&) override { return {}; }
  shell::WindowState window_state(const std::string&) override { return {}; }
  void toggle_maximize(const std::string&) override {}
  std::string current_url(const std::string&) override { return {}; }
  std::optional<std::string> known_directory(std::string_view) override { return std::nullopt; }

 private:
  Loss loss_;
};

class LostDialog : public testing::TestWithParam<Loss> {};

TEST_P(LostDialog, EndsWithChannelClosed) {
  const auto app = shell::Builder().build(shell::ShellConfiguration{},
                                          std::make_unique<LosingBackend>(GetParam()));
  // use_future lets the test thread wait with a time limit while the save runs on the runtime's
  // executor.
  auto saved = boost::asio::co_spawn(app.runtime().executor(),
                                     qr_save::save_png_with_dialog(app, "qr.png", {1, 2, 3}),
                                     boost::asio::use_future);
  // Has to be an ASSERT: get() below would block for good on a save that never ends.
  ASSERT_EQ(saved.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the save is still waiting for a dialog that is gone";
  const auto result = saved.get();
  // A save that succeeded has no error to compare, so the test stops here in that case.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "channel closed");
}

// Runs the test once for each loss; the names take the place of gtest's plain 0 and 1 in the
// report.
INSTANTIATE_TEST_SUITE_P(Losses, LostDialog,
                         testing::Values(Loss::dialog_drops_its_callback,
                                         Loss::request_never_reaches_the_main_thread),
                         [](const auto& info) {
                           return info.param == Loss::dialog_drops_its_callback
                                      ? "DialogDropsItsCallback"
                                      : "RequestNeverReachesTheMainThread";
                         });

}  // namespace

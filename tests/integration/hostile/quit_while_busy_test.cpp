// Quitting while a stage link is up, a REST call waits on a peer that never answers and a save
// waits on its dialog: the application ends at once, says goodbye to the stage display with a
// Close, answers the calls still waiting and leaves no connection open.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "raw_peer.h"
#include "tests/support/headless_app.h"

namespace {

using namespace std::chrono_literals;
using hostile::RawPeer;
using nlohmann::json;

constexpr auto own_page = "http://localhost:3000/";

// The opcodes of the frames a client sent (masked, as clients send them); an incomplete frame
// at the end counts as 0.
std::vector<int> client_opcodes(const std::string& bytes) {
  std::vector<int> opcodes;
  std::size_t at = 0;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  while (at + 2 <= bytes.size()) {
    std::uint64_t length = byte(at + 1) & 0x7f;
    std::size_t header = 2;
    const std::size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
    if (at + header + extra > bytes.size())
      break;
    if (extra != 0) {
      length = 0;
      for (std::size_t i = 0; i < extra; ++i)
        length = length << 8 | byte(at + header + i);
    }
    header += extra + 4;
    if (at + header + length > bytes.size())
      break;
    opcodes.push_back(byte(at) & 0x0f);
    at += header + length;
  }
  if (at != bytes.size())
    opcodes.push_back(0);
  return opcodes;
}

class Calls {
 public:
  // Starts a call as the app's own page would, without waiting for its answer.
  void start(testing_support::HeadlessApp& app, const std::string& command, const json& args) {
    shell::Invocation invocation;
    invocation.caller = {"main", "main", own_page, shell::PageKind::own};
    invocation.command = command;
    invocation.body = args.dump();
    app.backend().invoke(std::move(invocation), [this](shell::Answer answer) {
      std::lock_guard lock(mutex_);
      answers_.push_back(json::parse(answer.json));
    });
  }

  std::vector<json> answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<json> answers_;
};

TEST(QuittingWhileBusy, ClosesTheStageLinkAndEndsEveryWaitAtOnce) {
  RawPeer stage;
  RawPeer silent;
  Calls calls;
  auto app = std::make_unique<testing_support::HeadlessApp>();  // the application's assembly

  calls.start(*app, "propresenter_stage_connect", {{"host", stage.host()}, {"password", "pw"}});
  stage.accept_request();
  stage.complete_websocket_handshake();
  ASSERT_TRUE(app->wait_for_events(1)) << "the link did not report itself connected";
  calls.start(*app, "propresenter_rest_get", {{"host", silent.host()}, {"path", "v1/status"}});
  silent.accept_request();
  calls.start(*app, "save_png_with_dialog", {{"defaultName", "qr.png"}, {"bytes", {1, 2, 3}}});
  ASSERT_TRUE(app->wait_for_dialogs(1)) << "the save dialog was not shown";

  const auto quitting = std::chrono::steady_clock::now();
  app.reset();
  // Only a hang comes near this: the REST call alone would wait 15 s.
  EXPECT_LT(std::chrono::steady_clock::now() - quitting, 5s) << "quitting waited on a peer";

  EXPECT_EQ(client_opcodes(stage.read_until_closed()), (std::vector<int>{0x1, 0x8}))
      << "the link should have sent its authentication, then a Close";
  EXPECT_NO_THROW(silent.read_until_closed()) << "the REST call's connection stayed open";
  const json unanswered = "command ended without an answer";
  EXPECT_EQ(calls.answers(), (std::vector<json>{nullptr, unanswered, unanswered}));
}

}  // namespace

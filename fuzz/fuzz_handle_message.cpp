// Stage-display messages from a hostile peer: handle_message on a real application (headless
// backend), with every event it emits checked as the page would receive it, and
// decode_stage_message checked against the decoding rules written out once more.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz/fuzz_checks.h"
#include "shell/app/builder.h"
#include "shell/backends/headless/headless_backend.h"
#include "src/propresenter/stage_messages.h"

namespace {

using fuzz::fault;
using fuzz::valid_utf8;
using nlohmann::json;
using nlohmann::ordered_json;

// What reaches the page: a slide event with two strings, or an authentication verdict.
void check_event(const std::string& name, const ordered_json& payload) {
  // The page gets JSON text; it must be valid UTF-8.
  const auto text = payload.dump();
  const bool pair = payload.is_object() && payload.size() == 2;
  if (name == "propresenter:slide") {
    if (!pair || payload.begin().key() != "current" || !payload.contains("next") ||
        !payload.at("current").is_string() || !payload.at("next").is_string()) {
      fault("bad slide event: " + text);
    }
  } else if (name == "propresenter:status") {
    if (!pair || payload.begin().key() != "status" || !payload.contains("message"))
      fault("bad status event: " + text);
    const auto& status = payload.at("status");
    const auto& message = payload.at("message");
    if (!(status == "authed" && message.is_null()) && !(status == "error" && message.is_string()))
      fault("bad status event: " + text);
  } else {
    fault("unexpected event " + name);
  }
}

std::string find_text(const json& items, const std::string& name) {
  for (const auto& item : items) {
    if (item.is_object() && item.contains("acn") && item["acn"] == name)
      return item.contains("txt") && item["txt"].is_string() ? item["txt"].get<std::string>() : "";
  }
  return "";
}

// The meaning of a message that is valid UTF-8, decided once more from its parsed value.
std::optional<propresenter::StageEvent> expected_meaning(std::string_view text) {
  // No JSON text holds a NUL byte, which the reader would take for the end of its input.
  if (text.find('\0') != std::string_view::npos)
    return std::nullopt;
  const auto message = json::parse(text, nullptr, false);
  if (!message.is_object() || !message.contains("acn") || !message["acn"].is_string())
    return std::nullopt;
  const auto& kind = message["acn"].get_ref<const std::string&>();
  if (kind == "fv") {
    if (!message.contains("ary") || !message["ary"].is_array())
      return std::nullopt;
    return propresenter::SlideEvent{find_text(message["ary"], "cs"),
                                    find_text(message["ary"], "ns")};
  }
  if (kind != "ath")
    return std::nullopt;
  const json verdict = message.contains("ath") ? message["ath"] : json();
  const bool accepted = verdict == true || (verdict.is_number_integer() && verdict == 1);
  if (accepted)
    return propresenter::StatusEvent{"authed", std::nullopt};
  if (message.contains("err") && message["err"].is_string())
    return propresenter::StatusEvent{"error", message["err"].get<std::string>()};
  return propresenter::StatusEvent{"error", "auth failed"};
}

std::string describe(const std::optional<propresenter::StageEvent>& event) {
  if (!event)
    return "nothing";
  if (const auto* slide = std::get_if<propresenter::SlideEvent>(&*event))
    return ordered_json(*slide).dump();
  return ordered_json(std::get<propresenter::StatusEvent>(*event)).dump();
}

const shell::App* app = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  shell::Builder builder;
  builder.observe_events(check_event);
  app = new shell::App(
      builder.build(shell::ShellConfiguration{}, std::make_unique<shell::HeadlessBackend>()));
  std::thread([] { (void)app->run(); }).detach();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Every event of this input is checked as it is emitted, before the next input.
  propresenter::handle_message(text, *app);

  if (valid_utf8(text)) {
    const auto actual = describe(propresenter::decode_stage_message(text));
    const auto expected = describe(expected_meaning(text));
    if (actual != expected)
      fault("decode_stage_message disagrees:\n  got:      " + actual + "\n  expected: " + expected);
  }
  return 0;
}

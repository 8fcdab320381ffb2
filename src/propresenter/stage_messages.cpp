/*
 * Turns stage display messages into slide or status events and builds the request that asks for
 * authentication. A message passes through decoding, which picks the event type by "acn", and
 * handle_message() then emits whichever event came out. No state is kept between messages.
 */
#include "src/propresenter/stage_messages.h"

#include "shell/app/app.h"
#include "shell/commands/json_input.h"
#include "shell/commands/json_text.h"
#include "src/propresenter/utf8.h"

namespace propresenter {

namespace {

// The verdict counts as success only for true or a number written as the integer 1.
bool accepted(const nlohmann::json& message) {
  auto verdict = message.find("ath");
  if (verdict == message.end())
    return false;
  // The integer test refuses 1.0 and the string "1".
  return verdict->is_boolean() ? verdict->get<bool>()
                               : verdict->is_number_integer() && *verdict == 1;
}

StatusEvent authentication_verdict(const nlohmann::json& message) {
  if (accepted(message))
    return {"authed", std::nullopt};
  auto reason = message.find("err");
  if (reason != message.end() && reason->is_string())
    return {"error", reason->get<std::string>()};
  return {"error", "auth failed"};
}

}  // namespace

std::string authentication_request(const std::string& password) {
  nlohmann::ordered_json request{{"acn", "ath"}, {"ptl", 610}, {"pwd", password}};
  return shell::json_text(request);
}

std::optional<StageEvent> decode_stage_message(std::string_view text) {
  // The parser takes a NUL byte for the end of its input, so whatever follows one would go
  // unnoticed.
  if (shell::first_nul(text) != std::string_view::npos)
    return std::nullopt;
  // The parser keeps the last of repeated keys.
  auto message = nlohmann::json::parse(replace_invalid_utf8(text), nullptr, false);
  // With exceptions off, malformed text yields a discarded value, which is not an object either
  // and so ends here.
  if (!message.is_object())
    return std::nullopt;
  auto kind = message.find("acn");
  if (kind == message.end() || !kind->is_string())
    return std::nullopt;
  if (*kind == "fv") {
    auto items = message.find("ary");
    if (items == message.end() || !items->is_array())
      return std::nullopt;
    // An array with neither item still gives an event, with both texts empty.
    return SlideEvent{find_txt(*items, "cs"), find_txt(*items, "ns")};
  }
  if (*kind == "ath")
    return authentication_verdict(message);
  return std::nullopt;
}

void handle_message(std::string_view text, const shell::App& app) {
  auto event = decode_stage_message(text);
  if (!event)
    return;
  if (auto* slide = std::get_if<SlideEvent>(&*event)) {
    emit_slide(app, *slide);
  } else {
    auto& status = std::get<StatusEvent>(*event);
    emit_status(app, status.status, std::move(status.message));
  }
}

std::string find_txt(const nlohmann::json& ary, std::string_view name) {
  if (!ary.is_array())
    return {};
  for (const auto& item : ary) {
    if (!item.is_object())
      continue;
    auto acn = item.find("acn");
    if (acn == item.end() || !acn->is_string() || acn->get_ref<const std::string&>() != name) {
      continue;
    }
    // The first match decides: for [{"acn":"cs"},{"acn":"cs","txt":"A"}] and "cs" the result is
    // empty, not "A".
    auto txt = item.find("txt");
    return txt != item.end() && txt->is_string() ? txt->get<std::string>() : std::string();
  }
  return {};
}

}  // namespace propresenter

// Events between pages and the native side: pages subscribe and unsubscribe,
// and may emit events themselves.

#include <nlohmann/json.hpp>

#include "shell/app/facility.h"
#include "shell/commands/arguments.h"

namespace shell {
namespace {

// An event name that only uses the characters event names may hold.
struct EventName {
  using Read = std::string;
  // Moved out by listen and only read by the other commands; it has passed the name check whenever
  // it came from `from`.
  std::string text;

  // The check is part of decoding, so a refused name rejects the request before any command body
  // uses it, and the commands need no check of their own. The key is ignored, so the error does
  // not say which argument was wrong.
  static Result<EventName> from(std::string_view, std::string name) {
    if (!valid_event_name(name)) {
      return fail(
          "invalid event name: only alphanumeric characters, `-`, `/`, `:` and `_` are allowed");
    }
    return EventName{std::move(name)};
  }
};

// A target is a label, or an object that names one.
struct EventTarget {
  using Read = nlohmann::json;
  std::string label;

  static Result<EventTarget> from(std::string_view, const nlohmann::json& target) {
    std::string label;
    if (target.is_string()) {
      label = target.get<std::string>();
    } else if (target.is_object() && target.contains("label") && target["label"].is_string()) {
      label = target["label"].get<std::string>();
    }
    // Each unusable shape arrives here as an empty label: a number, an object without a string
    // "label", or an empty string. Both "main" and {"label": "main"} give main, and other keys of
    // the object are ignored.
    if (label.empty())
      return fail("invalid event target");
    return EventTarget{std::move(label)};
  }
};

void listen(const FacilityContext& context, CommandRequest& request) {
  auto arguments =
      Arguments(request.name, request.body).get<EventName, std::uint64_t>("event", "handler");
  if (!arguments)
    return request.resolver.reject(std::move(arguments).error());
  auto& [event, handler] = *arguments;
  // The window and web view come from the request's caller, not from the page's arguments. The
  // page gets back what the listener registry returns.
  request.resolver.resolve(context.listeners.listen(request.caller.window, request.caller.webview,
                                                    std::move(event.text), handler));
}

void unlisten(const FacilityContext& context, CommandRequest& request) {
  auto arguments =
      Arguments(request.name, request.body).get<EventName, std::uint64_t>("event", "eventId");
  if (!arguments)
    return request.resolver.reject(std::move(arguments).error());
  const auto& [event, id] = *arguments;
  // The caller's own web view goes along with the name and the id, so the id is not the only thing
  // that picks the subscription. The answer is null in any case.
  context.listeners.unlisten(request.caller.webview, event.text, id);
  request.resolver.resolve(nullptr);
}

// An absent or unreadable payload is sent as null.
void emit(const FacilityContext& context, CommandRequest& request) {
  auto arguments = Arguments(request.name, request.body)
                       .get<EventName, std::optional<nlohmann::json>>("event", "payload");
  if (!arguments)
    return request.resolver.reject(std::move(arguments).error());
  const auto& [event, payload] = *arguments;
  // The target is left empty here, where emit_to passes a label. Plain JSON objects keep their
  // keys sorted, so {"b":1,"a":2} is sent with a before b even though the type is ordered.
  context.app.emit_to({}, event.text, nlohmann::ordered_json(payload.value_or(nullptr)));
  request.resolver.resolve(nullptr);
}

void emit_to(const FacilityContext& context, CommandRequest& request) {
  auto arguments =
      Arguments(request.name, request.body)
          .get<EventTarget, EventName, std::optional<nlohmann::json>>("target", "event", "payload");
  if (!arguments)
    return request.resolver.reject(std::move(arguments).error());
  const auto& [target, event, payload] = *arguments;
  context.app.emit_to(target.label, event.text, nlohmann::ordered_json(payload.value_or(nullptr)));
  request.resolver.resolve(nullptr);
}

}  // namespace

Facility event_facility() {
  return {"event",
          {
              {"listen", listen},
              {"unlisten", unlisten},
              {"emit", emit},
              {"emit_to", emit_to},
          }};
}

}  // namespace shell

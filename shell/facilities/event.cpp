// Events between pages and the native side: pages subscribe and unsubscribe,
// and may emit events themselves.

#include <nlohmann/json.hpp>

#include "shell/app_core.h"
#include "shell/arguments.h"

namespace shell {
namespace {

Result<std::string> event_name(const Arguments& arguments) {
  auto name = arguments.string("event");
  if (name && !valid_event_name(*name)) {
    return fail(
        "invalid event name: only alphanumeric characters, `-`, `/`, `:` and `_` are allowed");
  }
  return name;
}

// A target is a label, or an object that names one.
std::string target_label(const nlohmann::json& target) {
  if (target.is_string())
    return target.get<std::string>();
  if (target.is_object() && target.contains("label") && target["label"].is_string()) {
    return target["label"].get<std::string>();
  }
  return {};
}

void listen(AppCore& core, CommandRequest& request) {
  const Arguments arguments(request.name, request.body);
  auto event = event_name(arguments);
  if (!event)
    return request.resolver.reject(std::move(event).error());
  auto handler = arguments.unsigned_integer("handler");
  if (!handler)
    return request.resolver.reject(std::move(handler).error());
  request.resolver.resolve(core.listeners.listen(request.caller.window, request.caller.webview,
                                                 std::move(event.value()), *handler));
}

void unlisten(AppCore& core, CommandRequest& request) {
  const Arguments arguments(request.name, request.body);
  auto event = event_name(arguments);
  if (!event)
    return request.resolver.reject(std::move(event).error());
  auto id = arguments.unsigned_integer("eventId");
  if (!id)
    return request.resolver.reject(std::move(id).error());
  core.listeners.unlisten(request.caller.webview, *event, *id);
  request.resolver.resolve(nullptr);
}

void emit_event(AppCore& core, CommandRequest& request, bool targeted) {
  const Arguments arguments(request.name, request.body);
  std::string target;
  if (targeted) {
    auto value = arguments.value("target");
    if (!value)
      return request.resolver.reject(std::move(value).error());
    target = target_label(*value);
    if (target.empty())
      return request.resolver.reject("invalid event target");
  }
  auto event = event_name(arguments);
  if (!event)
    return request.resolver.reject(std::move(event).error());
  auto payload = arguments.value("payload");
  core.handle().emit_to(target, *event,
                        nlohmann::ordered_json(payload ? *payload : nlohmann::json()));
  request.resolver.resolve(nullptr);
}

}  // namespace

Facility event_facility() {
  return {"event",
          {
              {"listen", listen},
              {"unlisten", unlisten},
              {"emit", [](AppCore& core, CommandRequest& r) { emit_event(core, r, false); }},
              {"emit_to", [](AppCore& core, CommandRequest& r) { emit_event(core, r, true); }},
          }};
}

}  // namespace shell

/*
 * Keeps the subscriptions of all pages in one list under one mutex, and writes the JSON that
 * carries an event to a callback. A listener that matching finds holds the callback number and id
 * that event_delivery writes out. The id from listen is needed again to end that one subscription.
 */
#include "shell/app/event_listeners.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace shell {

std::uint64_t EventListeners::listen(std::string window, std::string webview, std::string event,
                                     std::uint64_t handler) {
  std::lock_guard lock(mutex_);
  const auto id = next_id_++;
  listeners_.push_back({std::move(window), std::move(webview), std::move(event), handler, id});
  return id;
}

void EventListeners::unlisten(std::string_view webview, std::string_view event, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // All three must agree, so an id alone cannot end another web view's subscription.
  std::erase_if(listeners_, [&](const EventListener& listener) {
    return listener.id == id && listener.webview == webview && listener.event == event;
  });
}

void EventListeners::forget_webview(std::string_view webview) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_,
                [&](const EventListener& listener) { return listener.webview == webview; });
}

std::vector<EventListener> EventListeners::matching(std::string_view event,
                                                    std::string_view target) const {
  std::lock_guard lock(mutex_);
  // Filled with copies, so the caller can use them after the lock is gone, while the list changes.
  std::vector<EventListener> found;
  for (const auto& listener : listeners_) {
    const bool targeted = target.empty() || listener.webview == target || listener.window == target;
    if (listener.event == event && targeted)
      found.push_back(listener);
  }
  return found;
}

bool valid_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

std::string event_delivery(const EventListener& listener, const std::string& payload_json) {
  // The payload is JSON text already; it goes in as it is.
  const nlohmann::json event = listener.event;
  // Handler 7, id 3, event "a" and payload {} give [7,{"event":"a","id":3,"payload":{}}]; dump
  // adds the quotes and any escapes.
  return "[" + std::to_string(listener.handler) + ",{\"event\":" + event.dump() +
         ",\"id\":" + std::to_string(listener.id) + ",\"payload\":" + payload_json + "}]";
}

}  // namespace shell

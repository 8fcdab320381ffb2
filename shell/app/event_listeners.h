#pragma once
// The pages' event subscriptions. The main thread changes them; an emitter on
// any thread may look them up to hand an event straight to a page.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct EventListener {
  std::string window;
  std::string webview;
  std::string event;
  std::uint64_t handler = 0;  // the page-side callback
  std::uint64_t id = 0;
};

class EventListeners {
 public:
  std::uint64_t listen(std::string window, std::string webview, std::string event,
                       std::uint64_t handler);
  void unlisten(std::string_view webview, std::string_view event, std::uint64_t id);
  // A new document in the web view: its old subscriptions end with the old one.
  void forget_webview(std::string_view webview);
  // Listeners of `event`; `target` empty means every page, else a window or
  // web-view label.
  std::vector<EventListener> matching(std::string_view event, std::string_view target) const;

 private:
  mutable std::mutex mutex_;
  std::vector<EventListener> listeners_;
  std::uint64_t next_id_ = 1;
};

// Whether a page may use `name` as an event name.
bool valid_event_name(std::string_view name);

// One event for one page-side callback, as the JSON text of [callback id, {event, id, payload}].
std::string event_delivery(const EventListener& listener, const std::string& payload_json);

}  // namespace shell

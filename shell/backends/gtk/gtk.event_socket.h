#pragma once
// The way events reach the page of one web view without the web engine's
// messages: a socket pair per document, whose far end the bridge's module in
// the web process reads and hands to the page-side script. Any thread may write
// to it, so that a link's event need not wake the main thread, nor the
// engine's message threads in both processes. What the socket cannot take at
// once (a page that lags) waits here, in order, until it can; events that
// come meanwhile wait in the page's outbox, which the main thread hands here.

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace shell::gtk {

class EventSocket {
 public:
  EventSocket() = default;
  EventSocket(const EventSocket&) = delete;
  EventSocket& operator=(const EventSocket&) = delete;
  ~EventSocket();

  // Main thread: a new document. What waits was for the old one and goes. Returns the far end
  // for the new document's module, which the caller hands over and closes; or -1 when no
  // socket could be made, and events then go as the engine's messages.
  int renew();
  // Main thread: the web view has gone.
  void close();
  // Main thread: whether events go this way.
  bool open();

  // Any thread: writes `deliveries` if nothing waits before them. Whether they went, or the
  // document's module has gone so that nothing could have them.
  bool send_now(std::string_view deliveries);
  // Main thread, when open: writes `deliveries` behind what waits; `done`, if given, runs on
  // the main loop once they have gone or the document has.
  void send(std::string_view deliveries, std::function<void()> done);

 private:
  struct Waiting {
    std::string bytes;
    std::function<void()> done;
  };

  static gboolean on_writable(gint fd, GIOCondition condition, gpointer data);
  // With the lock held: writes what waits; gives the `done`s of what went.
  std::vector<std::function<void()>> write_waiting();
  void wait_to_write();
  std::vector<std::function<void()>> drop_all();

  std::mutex mutex_;
  int fd_ = -1;                  // changed on the main thread only, under the lock
  bool gone_ = false;            // the module's end has closed: what comes is dropped until renew
  std::deque<Waiting> waiting_;  // the first may have been written in part
  guint watch_ = 0;              // on while something waits
};

}  // namespace shell::gtk

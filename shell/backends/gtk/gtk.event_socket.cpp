#include "shell/backends/gtk/gtk.event_socket.h"

#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "shell/backends/gtk/gtk.event_frames.h"
#include "shell/backends/gtk/gtk.main_loop.h"

namespace shell::gtk {
namespace {

// Writes what the socket takes of `bytes` without waiting: how much, or -1 when the far end has
// gone (the document's web process ended or let go of it).
ssize_t write_some(int fd, std::string_view bytes) {
  for (;;) {
    const auto wrote = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (wrote >= 0)
      return wrote;
    if (errno != EINTR)
      return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

void run_later(std::vector<std::function<void()>> dones) {
  for (auto& done : dones) {
    if (done)
      run_on_main_loop(std::move(done));
  }
}

}  // namespace

EventSocket::~EventSocket() {
  close();
}

int EventSocket::renew() {
  close();
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return -1;
  // Events go one way: the web process can neither write here nor fill a buffer nobody reads.
  shutdown(ends[0], SHUT_RD);
  std::lock_guard lock(mutex_);
  fd_ = ends[0];
  return ends[1];
}

void EventSocket::close() {
  std::vector<std::function<void()>> dones;
  {
    std::lock_guard lock(mutex_);
    dones = drop_all();
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
    gone_ = false;
  }
  run_later(std::move(dones));
}

bool EventSocket::open() {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

bool EventSocket::send_now(std::string_view deliveries) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0 || !waiting_.empty())
    return false;
  if (gone_)
    return true;
  auto frame = event_frame(deliveries);
  const auto wrote = write_some(fd_, frame);
  if (wrote < 0) {
    gone_ = true;
    return true;
  }
  if (wrote == 0)
    return false;
  // A frame is never left half written: the rest goes first once the socket takes more.
  if (static_cast<std::size_t>(wrote) < frame.size()) {
    frame.erase(0, static_cast<std::size_t>(wrote));
    waiting_.push_back({std::move(frame), {}});
    wait_to_write();
  }
  return true;
}

void EventSocket::send(std::string_view deliveries, std::function<void()> done) {
  std::vector<std::function<void()>> dones;
  {
    std::lock_guard lock(mutex_);
    if (gone_) {
      dones.push_back(std::move(done));
    } else {
      waiting_.push_back({event_frame(deliveries), std::move(done)});
      // While the socket is full, a watch is on to write what waits once it takes more.
      if (!watch_)
        dones = write_waiting();
    }
  }
  run_later(std::move(dones));
}

gboolean EventSocket::on_writable(gint, GIOCondition, gpointer data) {
  auto& socket = *static_cast<EventSocket*>(data);
  std::vector<std::function<void()>> dones;
  {
    std::lock_guard lock(socket.mutex_);
    socket.watch_ = 0;  // this watch ends here; another comes if the socket fills again
    dones = socket.write_waiting();
  }
  run_later(std::move(dones));
  return G_SOURCE_REMOVE;
}

std::vector<std::function<void()>> EventSocket::write_waiting() {
  std::vector<std::function<void()>> dones;
  while (!waiting_.empty()) {
    auto& first = waiting_.front();
    const auto wrote = write_some(fd_, first.bytes);
    if (wrote < 0) {
      gone_ = true;
      auto dropped = drop_all();
      dones.insert(dones.end(), std::make_move_iterator(dropped.begin()),
                   std::make_move_iterator(dropped.end()));
      return dones;
    }
    first.bytes.erase(0, static_cast<std::size_t>(wrote));
    if (!first.bytes.empty()) {
      wait_to_write();
      return dones;
    }
    dones.push_back(std::move(first.done));
    waiting_.pop_front();
  }
  return dones;
}

void EventSocket::wait_to_write() {
  if (!watch_)
    watch_ = g_unix_fd_add(fd_, G_IO_OUT, on_writable, this);
}

std::vector<std::function<void()>> EventSocket::drop_all() {
  if (watch_)
    g_source_remove(std::exchange(watch_, 0));
  std::vector<std::function<void()>> dones;
  for (auto& waiting : waiting_)
    dones.push_back(std::move(waiting.done));
  waiting_.clear();
  return dones;
}

}  // namespace shell::gtk

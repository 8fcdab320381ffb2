#include "shell/backends/gtk/gtk.signals.h"

#include <glib-unix.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {
namespace {

// Signals are the process's, so is this state. The handler decides on its own, since the main
// loop may be busy with the quit when the second signal comes, and two signals that arrive
// together would reach a main-loop source as one.
std::atomic<bool> quitting{false};
int wake_main_loop = -1;  // the write end of a pipe that the main loop watches

void on_termination_signal(int signal) {
  if (quitting.exchange(true)) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(signal, &default_action, nullptr);
    raise(signal);
    return;
  }
  const int saved_errno = errno;
  const char byte = 0;
  [[maybe_unused]] const auto written = write(wake_main_loop, &byte, 1);
  errno = saved_errno;
}

}  // namespace

void quit_on_termination_signals(std::function<void()> quit) {
  using Quit = std::function<void()>;
  int pipe[2];
  if (!g_unix_open_pipe(pipe, FD_CLOEXEC, nullptr))
    return;
  g_unix_set_fd_nonblocking(pipe[1], TRUE, nullptr);
  wake_main_loop = pipe[1];
  g_unix_fd_add_full(
      G_PRIORITY_HIGH, pipe[0], G_IO_IN,
      [](gint fd, GIOCondition, gpointer data) -> gboolean {
        char bytes[8];
        [[maybe_unused]] const auto read_count = read(fd, bytes, sizeof bytes);
        (*static_cast<Quit*>(data))();
        return G_SOURCE_CONTINUE;
      },
      new Quit(std::move(quit)), delete_data<Quit>);
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT})
    sigaction(signal, &action, nullptr);
}

void quitting_began() {
  quitting = true;
}

}  // namespace shell::gtk

/*
 * Keeps the main loop running while the web engine's child processes end, up to a time limit. It
 * collects the children of the app's threads from /proc, keeps those whose executable name starts
 * with WebKit, and opens a descriptor for each. The descriptors' callbacks and a timer report to
 * one record on the waiting function's stack, so their sources must be gone before it returns.
 */
#include "shell/backends/gtk/gtk.engine_processes.h"

#include <glib-unix.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {
namespace {

// The engine names its helper executables WebKit…Process.
bool is_engine_process(pid_t pid) {
  const auto link = "/proc/" + std::to_string(pid) + "/exe";
  // Null when the link cannot be read, as when the process has gone; it then does not count as the
  // engine's.
  const String executable(g_file_read_link(link.c_str(), nullptr));
  if (!executable)
    return false;
  const String name(g_path_get_basename(executable.get()));
  return g_str_has_prefix(name.get(), "WebKit");
}

// The app's children that have not been reaped yet, whichever of its threads started them.
std::vector<pid_t> engine_processes() {
  std::vector<pid_t> found;
  GDir* tasks = g_dir_open("/proc/self/task", 0, nullptr);
  if (!tasks)
    return found;
  while (const gchar* task = g_dir_read_name(tasks)) {
    const auto path = std::string("/proc/self/task/") + task + "/children";
    gchar* text = nullptr;
    // A thread may have ended since its name was read, and its file with it.
    if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr))
      continue;
    std::istringstream children{std::string(text)};
    g_free(text);
    for (pid_t child = 0; children >> child;) {
      if (is_engine_process(child))
        found.push_back(child);
    }
  }
  g_dir_close(tasks);
  return found;
}

struct Waiting {
  int processes = 0;
  bool timed_out = false;
};

gboolean on_ended(gint, GIOCondition, gpointer data) {
  --static_cast<Waiting*>(data)->processes;
  return G_SOURCE_REMOVE;
}

gboolean on_bound(gpointer data) {
  static_cast<Waiting*>(data)->timed_out = true;
  return G_SOURCE_REMOVE;
}

}  // namespace

void wait_for_engine_processes(std::chrono::milliseconds bound) {
  Waiting waiting;
  struct Watch {
    int ended;  // a descriptor that becomes readable when the process has ended
    GSource* source;
  };
  std::vector<Watch> watches;
  for (const pid_t process : engine_processes()) {
    // Called directly: glibc 2.36's wrapper is declared without C linkage.
    const auto ended = static_cast<int>(syscall(SYS_pidfd_open, process, 0));
    if (ended < 0)
      continue;  // already gone
    GSource* source = g_unix_fd_source_new(ended, G_IO_IN);
    g_source_set_callback(source, G_SOURCE_FUNC(on_ended), &waiting, nullptr);
    g_source_attach(source, nullptr);
    watches.push_back({ended, source});
    ++waiting.processes;
  }
  if (waiting.processes > 0) {
    const guint timer = g_timeout_add(static_cast<guint>(bound.count()), on_bound, &waiting);
    while (waiting.processes > 0 && !waiting.timed_out)
      g_main_context_iteration(nullptr, TRUE);
    // After a timeout the timer has already removed itself, and GLib would warn about an unknown
    // id.
    if (!waiting.timed_out)
      g_source_remove(timer);
  }
  for (const auto& watch : watches) {
    // After a timeout, the source of a process still running would keep pointing at `waiting`,
    // which dies on return. The descriptor is closed last, when nothing polls it any more.
    g_source_destroy(watch.source);
    g_source_unref(watch.source);
    close(watch.ended);
  }
}

}  // namespace shell::gtk

#include "shell/backends/gtk/gtk.downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "shell/backends/gtk/gtk.desktop.h"
#include "shell/backends/gtk/gtk.dialog.h"
#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {

struct Download {
  Object<WebKitDownload> download;
  std::string partial;   // where it is written, once the user has chosen
  std::string target;    // where the user chose
  bool replace = false;  // the user agreed to replace the file that was there
  bool failed = false;
};

struct Downloads::Running : std::enable_shared_from_this<Running> {
  std::map<WebKitDownload*, Download> downloads;  // main thread only

  Download* find(WebKitDownload* download) {
    const auto found = downloads.find(download);
    return found == downloads.end() ? nullptr : &found->second;
  }
};

namespace {

using Running = Downloads::Running;

GtkWindow* window_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// "name (2).ext" for "name.ext".
std::string numbered(const std::string& path, int number) {
  const String folder(g_path_get_dirname(path.c_str()));
  const String name(g_path_get_basename(path.c_str()));
  std::string stem = name.get();
  std::string extension;
  if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) {
    extension = stem.substr(dot);
    stem.erase(dot);
  }
  const String numbered_path(g_build_filename(
      folder.get(), (stem + " (" + std::to_string(number) + ")" + extension).c_str(), nullptr));
  return numbered_path.get();
}

// The finished file takes its chosen name: in place of what was there when the user agreed to
// replace it; otherwise never over a file that has appeared since (another download of the same
// name), but beside it under a numbered name.
void move_into_place(const Download& done) {
  if (done.replace) {
    std::rename(done.partial.c_str(), done.target.c_str());
    return;
  }
  std::string target = done.target;
  for (int number = 2;
       renameat2(AT_FDCWD, done.partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0 &&
       errno == EEXIST;
       ++number) {
    target = numbered(done.target, number);
  }
}

void forget(Running& running, WebKitDownload* download) {
  g_signal_handlers_disconnect_by_data(download, &running);
  running.downloads.erase(download);
}

void on_failed(WebKitDownload* download, GError*, gpointer data) {
  auto* failed = static_cast<Running*>(data)->find(download);
  if (!failed)
    return;
  failed->failed = true;
  if (!failed->partial.empty())
    unlink(failed->partial.c_str());
}

// After "failed" too, when there was an error.
void on_finished(WebKitDownload* download, gpointer data) {
  auto& running = *static_cast<Running*>(data);
  const auto* done = running.find(download);
  if (!done)
    return;
  if (!done->failed && !done->partial.empty())
    move_into_place(*done);
  forget(running, download);
}

// Starts writing beside `target` under a fresh hidden name that no one else uses.
void write_towards(WebKitDownload* download, Download& chosen, const std::string& target) {
  const String folder(g_path_get_dirname(target.c_str()));
  const String name(g_path_get_basename(target.c_str()));
  const std::string base = std::string(".") + name.get() + ".XXXXXX.part";
  String partial(g_build_filename(folder.get(), base.c_str(), nullptr));
  const int file = g_mkstemp(partial.get());
  if (file < 0)
    return webkit_download_cancel(download);  // a folder it cannot write in
  close(file);
  chosen.target = target;
  chosen.replace = g_file_test(target.c_str(), G_FILE_TEST_EXISTS);
  chosen.partial = partial.get();
  const String uri(g_filename_to_uri(chosen.partial.c_str(), nullptr, nullptr));
  webkit_download_set_allow_overwrite(download, TRUE);  // the empty file made above
  webkit_download_set_destination(download, uri.get());
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
  auto& running = *static_cast<Running*>(data);
  SaveDialogRequest request;
  request.default_name = suggested_name;
  // The download waits until a destination is set or it is cancelled.
  show_save_dialog(
      window_of(download), std::move(request),
      [running = running.weak_from_this(),
       held = std::shared_ptr<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(download)),
                                              ObjectUnref())](std::optional<std::string> chosen) {
        const auto still = running.lock();
        Download* waiting = still ? still->find(held.get()) : nullptr;
        if (!waiting)
          return;  // it has ended meanwhile, or the app is closing
        if (!chosen)
          return webkit_download_cancel(held.get());
        write_towards(held.get(), *waiting, *chosen);
      },
      known_directory("download").value_or(""));
  return TRUE;
}

void on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto& running = *static_cast<Running*>(data);
  running.downloads[download].download.reset(WEBKIT_DOWNLOAD(g_object_ref(download)));
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), &running);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), &running);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), &running);
}

}  // namespace

Downloads::Downloads(WebKitWebContext* context)
    : context_(WEBKIT_WEB_CONTEXT(g_object_ref(context))), running_(std::make_shared<Running>()) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_started), running_.get());
}

Downloads::~Downloads() {
  g_signal_handlers_disconnect_by_data(context_.get(), running_.get());
  for (const auto& [download, running] : std::exchange(running_->downloads, {})) {
    g_signal_handlers_disconnect_by_data(download, running_.get());
    webkit_download_cancel(download);
    if (!running.partial.empty())
      unlink(running.partial.c_str());
  }
}

}  // namespace shell::gtk

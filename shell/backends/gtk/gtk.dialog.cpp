#include "shell/backends/gtk/gtk.dialog.h"

#include <optional>
#include <string>

#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {
namespace {

// One dialog on screen and the callback waiting for it. Freed on the answer, or when the parent
// window goes away first (the app is closing); either way the callback runs exactly once, so no
// caller waits for a dialog that no longer exists.
class PendingSave {
 public:
  PendingSave(GtkFileChooserNative* dialog, GtkWindow* parent, SaveDialogCallback done)
      : dialog_(dialog), parent_(parent), done_(std::move(done)) {
    g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
    if (parent_)
      parent_destroyed_ =
          g_signal_connect(parent_, "destroy", G_CALLBACK(on_parent_destroyed), this);
  }

  ~PendingSave() {
    if (parent_)
      g_signal_handler_disconnect(parent_, parent_destroyed_);
    g_signal_handlers_disconnect_by_data(dialog_, this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog_));
    g_object_unref(dialog_);
    if (done_)
      done_(std::nullopt);
  }

  PendingSave(const PendingSave&) = delete;
  PendingSave& operator=(const PendingSave&) = delete;

 private:
  static void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingSave*>(data);
    auto done = std::move(pending->done_);
    pending->done_ = nullptr;
    std::optional<std::string> chosen;
    // Only a local path can be written; any other location counts as no choice.
    if (response == GTK_RESPONSE_ACCEPT) {
      if (const String path{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))})
        chosen = path.get();
    }
    delete pending;
    done(std::move(chosen));
  }

  static void on_parent_destroyed(GtkWidget*, gpointer data) {
    delete static_cast<PendingSave*>(data);
  }

  GtkFileChooserNative* dialog_;
  GtkWindow* parent_;
  gulong parent_destroyed_ = 0;
  SaveDialogCallback done_;
};

GtkFileFilter* filter_of(const FileFilter& filter) {
  GtkFileFilter* native = gtk_file_filter_new();
  gtk_file_filter_set_name(native, filter.name.c_str());
  for (const auto& extension : filter.extensions) {
    gtk_file_filter_add_pattern(native, ("*." + extension).c_str());
  }
  return native;
}

}  // namespace

void show_save_dialog(GtkWindow* parent, SaveDialogRequest request, SaveDialogCallback done,
                      const std::string& folder) {
  // No title: the toolkit's default, as on every other save.
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  for (const auto& filter : request.filters) {
    gtk_file_chooser_add_filter(chooser, filter_of(filter));
  }
  if (!folder.empty())
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
  // Choosing an existing file asks before replacing it.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  new PendingSave(dialog, parent, std::move(done));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace shell::gtk

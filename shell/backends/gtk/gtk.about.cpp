/*
 * Builds the About dialog from the identity and the window's own icon. The parent window carries a
 * pointer to its open dialog as object data, which is how a second request finds it, and the
 * dialog's destruction clears that pointer.
 */
#include "shell/backends/gtk/gtk.about.h"

#include <string>

#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {
namespace {

constexpr const char* open_dialog_key = "veloriant-about-dialog";
constexpr int logo_size = 64;

// The window keeps its icon, while the scaled copy is a new reference that the caller must
// release. Null when the window has no icon.
GdkPixbuf* logo_of(GtkWindow* parent) {
  GdkPixbuf* icon = gtk_window_get_icon(parent);
  return icon ? gdk_pixbuf_scale_simple(icon, logo_size, logo_size, GDK_INTERP_BILINEAR) : nullptr;
}

}  // namespace

void show_about(GtkWindow* parent, const Identity& identity) {
  if (auto* open = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(parent), open_dialog_key))) {
    gtk_window_present(open);
    return;
  }
  auto* dialog = GTK_ABOUT_DIALOG(gtk_about_dialog_new());
  gtk_about_dialog_set_program_name(dialog, identity.product_name.c_str());
  gtk_about_dialog_set_version(dialog, identity.version.c_str());
  const auto comments = identity.package_description + "\n" + identity.identifier;
  gtk_about_dialog_set_comments(dialog, comments.c_str());
  // GTK expects a list ended by null; the whole authors text is its one entry.
  const char* authors[] = {identity.package_authors.c_str(), nullptr};
  gtk_about_dialog_set_authors(dialog, authors);
  if (const Object<GdkPixbuf> logo{logo_of(parent)})
    gtk_about_dialog_set_logo(dialog, logo.get());
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  g_object_set_data(G_OBJECT(parent), open_dialog_key, dialog);
  // Whatever the response, the dialog is destroyed, which in turn runs the handler below.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  // The stored pointer holds no reference, so without this the next request would present a dialog
  // that no longer exists.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer parent) {
                     g_object_set_data(G_OBJECT(parent), open_dialog_key, nullptr);
                   }),
                   parent);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace shell::gtk

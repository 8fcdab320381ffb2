/*
 * Ties four key combinations to callbacks through one accelerator group attached to the window.
 * GTK hands each callback the window as the acceleratable object, so only quitting needs data of
 * its own. The callbacks return TRUE to mark the key press as handled.
 */
#include "shell/backends/gtk/gtk.accelerators.h"

namespace shell::gtk {
namespace {

using Quit = std::function<void()>;

GtkWindow* window_of(GObject* acceleratable) {
  return GTK_WINDOW(acceleratable);
}

gboolean quit_app(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  (*static_cast<Quit*>(data))();
  return TRUE;
}

gboolean close_window(GtkAccelGroup*, GObject* acceleratable, guint, GdkModifierType, gpointer) {
  gtk_window_close(window_of(acceleratable));
  return TRUE;
}

gboolean toggle_full_screen(GtkAccelGroup*, GObject* acceleratable, guint, GdkModifierType,
                            gpointer) {
  GtkWindow* window = window_of(acceleratable);
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  // The state is read from the native window, so full screen entered by other means is also left
  // correctly. Before the window is realized there is no native window, and full screen is
  // requested.
  if (native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN)) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
  return TRUE;
}

gboolean minimize(GtkAccelGroup*, GObject* acceleratable, guint, GdkModifierType, gpointer) {
  gtk_window_iconify(window_of(acceleratable));
  return TRUE;
}

void connect(GtkAccelGroup* group, guint key, GdkModifierType modifiers, GClosure* closure) {
  gtk_accel_group_connect(group, key, modifiers, GtkAccelFlags(0), closure);
}

}  // namespace

void add_accelerators(GtkWindow* window, std::function<void()> quit) {
  GtkAccelGroup* group = gtk_accel_group_new();
  // The function is moved to the heap because it must outlast this call; the closure deletes it
  // when it is itself finalized.
  connect(group, GDK_KEY_q, GDK_CONTROL_MASK,
          g_cclosure_new(G_CALLBACK(quit_app), new Quit(std::move(quit)),
                         [](gpointer data, GClosure*) { delete static_cast<Quit*>(data); }));
  connect(group, GDK_KEY_w, GDK_CONTROL_MASK,
          g_cclosure_new(G_CALLBACK(close_window), nullptr, nullptr));
  connect(group, GDK_KEY_F11, GdkModifierType(0),
          g_cclosure_new(G_CALLBACK(toggle_full_screen), nullptr, nullptr));
  connect(group, GDK_KEY_m, GDK_CONTROL_MASK,
          g_cclosure_new(G_CALLBACK(minimize), nullptr, nullptr));
  gtk_window_add_accel_group(window, group);
  // The window holds its own reference to the group, so dropping this one leaves the group to live
  // as long as the window needs it.
  g_object_unref(group);
}

}  // namespace shell::gtk

// The backend on GTK 3 and WebKitGTK: one window with one web view per
// configured window, all on the GTK main loop.

#include <webkit2/webkit2.h>

#include <map>

#include "shell/backends/gtk/gtk.accelerators.h"
#include "shell/backends/gtk/gtk.bridge.h"
#include "shell/backends/gtk/gtk.desktop.h"
#include "shell/backends/gtk/gtk.dialog.h"
#include "shell/backends/gtk/gtk.main_loop.h"
#include "shell/backends/gtk/gtk.webview.h"
#include "shell/backends/gtk/gtk.window.h"
#include "shell/backends/gtk/gtk_backend.h"

namespace shell {
namespace {

// A window and its web view share the window's label.
struct NativeWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

class GtkBackend final : public Backend {
 public:
  Result<void> run(const ShellConfiguration& configuration, BackendHost& host) override {
    if (!gtk_init_check(nullptr, nullptr))
      return fail("cannot open the display");
    g_set_application_name(configuration.identity.product_name.c_str());
    WebKitWebContext* context = gtk::create_web_context(configuration.identity.identifier);
    const auto key = gtk::new_bridge_key();
    for (const auto& settings : configuration.windows) {
      open_window(configuration, settings, context, key, host);
    }
    g_object_unref(context);  // the web views hold it
    if (!windows_.empty())
      gtk_main();
    return {};
  }

  void quit() override {
    if (gtk_main_level() > 0)
      gtk_main_quit();
  }

  void post(std::function<void()> task) override { gtk::run_on_main_loop(std::move(task)); }

  void evaluate_script(const std::string& webview, const std::string& script) override {
    const auto* found = find(webview);
    if (!found)
      return;
    // No callback: a script that fails is ignored.
    webkit_web_view_evaluate_javascript(found->view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  void show_save_dialog(SaveDialogRequest request, SaveDialogCallback done) override {
    GtkWindow* parent = windows_.empty() ? nullptr : windows_.begin()->second.window;
    gtk::show_save_dialog(parent, std::move(request), std::move(done));
  }

  Result<void> open_address(const std::string& address) override {
    return gtk::open_address(address);
  }

  WindowState window_state(const std::string& window) override {
    const auto* found = find(window);
    return found ? gtk::window_state(found->window) : WindowState{};
  }

  void toggle_maximize(const std::string& window) override {
    if (const auto* found = find(window))
      gtk::toggle_maximize(found->window);
  }

  std::string current_url(const std::string& webview) override {
    const auto* found = find(webview);
    const gchar* uri = found ? webkit_web_view_get_uri(found->view) : nullptr;
    return uri ? uri : "";
  }

  std::optional<std::string> known_directory(std::string_view name) override {
    return gtk::known_directory(name);
  }

 private:
  const NativeWindow* find(const std::string& label) const {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : &found->second;
  }

  void open_window(const ShellConfiguration& configuration, const WindowSettings& settings,
                   WebKitWebContext* context, const std::string& key, BackendHost& host) {
    const auto label = settings.label;
    WebKitWebView* view =
        gtk::create_web_view(context, settings, configuration.base_origin,
                             [&host, label](PageLoad load) { host.page_loaded(label, load); });
    gtk::install_bridge(view, label, key, host);
    GtkWindow* window = gtk::create_window(settings, configuration.window_icon, GTK_WIDGET(view));
    gtk::add_accelerators(window, [this] { quit(); });
    windows_[label] = {window, view};
    g_signal_connect_data(window, "destroy", G_CALLBACK(on_window_destroyed),
                          new ClosedWindow{this, label}, forget_closed_window, GConnectFlags(0));
    webkit_web_view_load_uri(view, content_address(configuration, settings).c_str());
  }

  struct ClosedWindow {
    GtkBackend* backend;
    std::string label;
  };

  // The app exits when its last window has closed.
  static void on_window_destroyed(GtkWidget*, gpointer data) {
    const auto& closed = *static_cast<ClosedWindow*>(data);
    closed.backend->windows_.erase(closed.label);
    if (closed.backend->windows_.empty())
      closed.backend->quit();
  }

  static void forget_closed_window(gpointer data, GClosure*) {
    delete static_cast<ClosedWindow*>(data);
  }

  std::map<std::string, NativeWindow> windows_;  // main thread only
};

}  // namespace

std::unique_ptr<Backend> make_gtk_backend() {
  return std::make_unique<GtkBackend>();
}

}  // namespace shell

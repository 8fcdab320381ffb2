// The backend on GTK 3 and WebKitGTK: one window with one web view per
// configured window, all on the GTK main loop.

#include "shell/backends/gtk/gtk.backend.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "shell/backends/gtk/gtk.actions.h"
#include "shell/backends/gtk/gtk.bridge.h"
#include "shell/backends/gtk/gtk.bridge_names.h"
#include "shell/backends/gtk/gtk.desktop.h"
#include "shell/backends/gtk/gtk.dialog.h"
#include "shell/backends/gtk/gtk.downloads.h"
#include "shell/backends/gtk/gtk.engine_processes.h"
#include "shell/backends/gtk/gtk.event_socket.h"
#include "shell/backends/gtk/gtk.handles.h"
#include "shell/backends/gtk/gtk.main_loop.h"
#include "shell/backends/gtk/gtk.menu.h"
#include "shell/backends/gtk/gtk.notifications.h"
#include "shell/backends/gtk/gtk.popups.h"
#include "shell/backends/gtk/gtk.signals.h"
#include "shell/backends/gtk/gtk.webview.h"
#include "shell/backends/gtk/gtk.window.h"

namespace shell {
namespace {

// How long quitting waits for the web engine to write its stores and end: it takes a few tens of
// milliseconds; the bound keeps the whole way out (App::run) within 2 s.
constexpr auto engine_flush_bound = std::chrono::milliseconds(1000);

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
    // Registered under its identifier on the session bus, the app runs once
    // per session: a later launch activates the running one, which brings its
    // window forward, and ends. Without a session bus each launch runs alone.
    application_ =
        gtk_application_new(configuration.identity.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    if (!application_)
      return fail("the identifier is not a valid application identifier");
    Launch launch{this, &configuration, &host};
    g_signal_connect(application_, "activate", G_CALLBACK(on_activate), &launch);
    gtk::quit_on_termination_signals([this] { quit(); });
    g_application_run(G_APPLICATION(application_), 0, nullptr);
    close_everything();
    gtk::wait_for_engine_processes(engine_flush_bound);
    g_clear_object(&application_);
    return {};
  }

  // Quit, closing the last window and the termination signals all end here.
  void quit() override {
    gtk::quitting_began();
    quitting_ = true;
    close_everything();
    if (application_)
      g_application_quit(G_APPLICATION(application_));
  }

  void post(std::function<void()> task) override { gtk::run_on_main_loop(std::move(task)); }

  bool deliver_events_now(const std::string& webview, const std::string& deliveries) override {
    const auto events = event_socket(webview);
    return events && events->send_now(deliveries);
  }

  void evaluate_script(const std::string& webview, const std::string& script) override {
    if (const auto* found = find(webview))
      webkit_web_view_evaluate_javascript(found->view, script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
  }

  // As data to the bridge's module in the web process, which calls the page-side script: no
  // script to compile per batch, and no result to bring back into this process. On the
  // document's events socket once it has one, so that they keep their order with the events
  // written there from other threads; before, as the engine's message, which the module replies
  // to only when asked to.
  void deliver_events(const std::string& webview, const std::string& deliveries,
                      std::function<void()> done) override {
    if (const auto events = event_socket(webview); events && events->open())
      return events->send(deliveries, std::move(done));
    const auto* found = find(webview);
    if (!found) {
      if (done)
        post(std::move(done));
      return;
    }
    const bool reply_wanted = static_cast<bool>(done);
    webkit_web_view_send_message_to_page(
        found->view,
        webkit_user_message_new(gtk::events_message,
                                g_variant_new("(sb)", deliveries.c_str(), reply_wanted)),
        nullptr, reply_wanted ? on_delivered : nullptr,
        reply_wanted ? new Done(std::move(done)) : nullptr);
  }

  void show_save_dialog(SaveDialogRequest request, SaveDialogCallback done) override {
    if (quitting_)
      return done(std::nullopt);  // asked for while the windows close: nothing to show it over
    GtkWindow* parent = windows_.empty() ? nullptr : windows_.begin()->second.window;
    gtk::show_save_dialog(parent, std::move(request), std::move(done));
  }

  Result<void> open_address(const std::string& address) override {
    return gtk::open_address(address);
  }

  WindowState window_state(const std::string& window) override {
    const auto* found = find(window);
    return found ? gtk::window_state(found->window, GTK_WIDGET(found->view)) : WindowState{};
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
  using Done = std::function<void()>;

  // Had or not (the page gone, its process ended), the page takes the next events now.
  static void on_delivered(GObject* view, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Done> done(static_cast<Done*>(data));
    const gtk::Object<WebKitUserMessage> ignored(
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
    (*done)();
  }

  std::shared_ptr<gtk::EventSocket> event_socket(const std::string& label) {
    std::lock_guard lock(event_sockets_mutex_);
    const auto found = event_sockets_.find(label);
    return found == event_sockets_.end() ? nullptr : found->second;
  }

  const NativeWindow* find(const std::string& label) const {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : &found->second;
  }

  struct Launch {
    GtkBackend* backend;
    const ShellConfiguration* configuration;
    BackendHost* host;
  };

  static void on_activate(GApplication*, gpointer data) {
    const auto& launch = *static_cast<Launch*>(data);
    launch.backend->activate(*launch.configuration, *launch.host);
  }

  // The first activation opens the windows; a later one, from another launch,
  // brings them forward.
  void activate(const ShellConfiguration& configuration, BackendHost& host) {
    if (activated_)
      return present_windows();
    activated_ = true;
    gtk::add_application_actions(
        application_, [this] { quit(); }, [this] { present_windows(); });
    gtk::set_shortcuts(application_);
    // The web views hold the context, and the menu bars the menu, once opened.
    const gtk::Object<GMenuModel> menu(
        gtk::create_menu_bar_model(configuration.identity.product_name));
    context_.reset(gtk::create_web_context(configuration.identity.identifier));
    gtk::load_bridge_module(context_.get());
    gtk::allow_notifications_from(context_.get(), configuration.base_origin);
    downloads_ = std::make_unique<gtk::Downloads>(context_.get());
    popups_ = std::make_unique<gtk::Popups>(configuration.base_origin,
                                            [development = configuration.development, &host](
                                                WebKitWebView* view, const std::string& label) {
                                              gtk::install_bridge(view, label, development, host);
                                            });
    for (const auto& settings : configuration.windows) {
      open_window(configuration, settings, context_.get(), menu.get(), host);
    }
  }

  void present_windows() {
    for (const auto& [label, native] : windows_)
      gtk_window_present(native.window);
  }

  // The backend's part of the way out: the windows go, pop-ups first, and with them their web
  // views and any dialog open over them (which answers "cancelled"); the downloads still
  // running are cancelled; then the web context goes, whose release has the engine write its
  // cookies and local storage and end its processes, which run() awaits.
  void close_everything() {
    popups_.reset();
    for (const auto& [label, native] : std::exchange(windows_, {}))
      gtk_widget_destroy(GTK_WIDGET(native.window));
    downloads_.reset();
    context_.reset();
    std::lock_guard lock(event_sockets_mutex_);
    for (const auto& [label, events] : event_sockets_)
      events->close();
  }

  void open_window(const ShellConfiguration& configuration, const WindowSettings& settings,
                   WebKitWebContext* context, GMenuModel* menu, BackendHost& host) {
    const auto label = settings.label;
    WebKitWebView* view =
        gtk::create_web_view(context, settings, configuration.base_origin,
                             [&host, label](PageLoad load) { host.page_loaded(label, load); });
    auto events = std::make_shared<gtk::EventSocket>();
    {
      std::lock_guard lock(event_sockets_mutex_);
      event_sockets_[label] = events;
    }
    gtk::install_bridge(view, label, configuration.development, host, std::move(events));
    gtk::send_notifications_to_desktop(view, G_APPLICATION(application_));
    popups_->open_from(view);
    GtkWindow* window = gtk::create_window(settings, configuration.window_icon,
                                           gtk_menu_bar_new_from_model(menu), GTK_WIDGET(view));
    gtk_window_set_application(window, application_);
    gtk::add_window_actions(window, view, configuration.identity);
    windows_[label] = {window, view};
    gtk::connect(window, "destroy", G_CALLBACK(on_window_destroyed), ClosedWindow{this, label});
    // The engine counts a web process as showing a page only when the view becomes visible
    // after the process has started; one started for a view already on screen it pings every
    // so often as a page in the background. So the page starts loading before the window shows.
    webkit_web_view_load_uri(view, content_address(configuration, settings).c_str());
    gtk::show_window(window, settings, GTK_WIDGET(view));
  }

  struct ClosedWindow {
    GtkBackend* backend;
    std::string label;
  };

  // The app quits when its last window has closed.
  static void on_window_destroyed(GtkWidget*, gpointer data) {
    const auto& closed = *static_cast<ClosedWindow*>(data);
    if (closed.backend->windows_.erase(closed.label) == 1 && closed.backend->windows_.empty())
      closed.backend->quit();
  }

  GtkApplication* application_ = nullptr;
  bool activated_ = false;
  bool quitting_ = false;
  gtk::Object<WebKitWebContext> context_;
  std::unique_ptr<gtk::Downloads> downloads_;
  std::unique_ptr<gtk::Popups> popups_;
  std::map<std::string, NativeWindow> windows_;  // main thread only
  // Each window's web view's, which emitters on any thread write to.
  std::mutex event_sockets_mutex_;
  std::map<std::string, std::shared_ptr<gtk::EventSocket>> event_sockets_;
};

}  // namespace

std::unique_ptr<Backend> make_gtk_backend() {
  return std::make_unique<GtkBackend>();
}

}  // namespace shell

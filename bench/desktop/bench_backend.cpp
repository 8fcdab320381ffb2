/*
 * Wraps a real window backend so that measurements can run against it. Calls pass straight through
 * to the wrapped backend except in two places: starting the app also queues a one-time task, and
 * save dialogs are answered on the spot without showing anything. The queued task walks the widget
 * tree of each top-level window and attaches two script message handlers to the web views it
 * finds. Page messages to those handlers are answered here by WebKitGTK callbacks and do not pass
 * through the wrapped backend.
 */
#include "bench/desktop/bench_backend.h"

#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

namespace bench {
namespace {

// The engine's round trip: the message goes straight back.
gboolean on_echo(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                 gpointer) {
  webkit_script_message_reply_return_value(reply, message);
  // TRUE tells WebKit that the message has been handled, so the signal goes no further.
  return TRUE;
}

// The engine's way in for a long string: read into native memory as the
// bridge reads its requests; answers with the number of bytes.
gboolean on_sink(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                 gpointer) {
  // The string is a fresh UTF-8 copy owned by this function. strlen counts its bytes, not its
  // characters, so "é" answers 2, and counting stops at the first NUL.
  gchar* text = jsc_value_to_string(message);
  JSCValue* size =
      jsc_value_new_number(jsc_value_get_context(message), static_cast<double>(std::strlen(text)));
  g_free(text);
  webkit_script_message_reply_return_value(reply, size);
  // The number was created here, so this function's own reference has to be dropped once the reply
  // has been given.
  g_object_unref(size);
  return TRUE;
}

// The name serves twice: it registers the handler with the page, and as the signal's detail it
// limits the callback to messages sent to that name. The null world name selects the page's main
// script world.
void add_handler(WebKitUserContentManager* content, const char* name, GCallback on_message) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, name, nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + name;
  g_signal_connect(content, signal.c_str(), on_message, nullptr);
}

// Recurses through containers and stops at a web view. The unused second parameter gives it the
// GtkCallback signature, so that gtk_container_forall can call it for each child, internal
// children included.
void add_handlers(GtkWidget* widget, gpointer) {
  if (WEBKIT_IS_WEB_VIEW(widget)) {
    auto* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(widget));
    add_handler(content, "veloriant_bench", G_CALLBACK(on_echo));
    add_handler(content, "veloriant_bench_sink", G_CALLBACK(on_sink));
  } else if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), add_handlers, nullptr);
  }
}

// Runs once the event loop is up, when the backend has made its web views.
gboolean add_handlers_to_windows(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* window = windows; window; window = window->next)
    add_handlers(GTK_WIDGET(window->data), nullptr);
  // Only the list belongs to the caller; the windows in it do not and must not be released.
  g_list_free(windows);
  // Removing the source keeps the idle task from running again and registering the same names
  // twice.
  return G_SOURCE_REMOVE;
}

class BenchBackend final : public shell::Backend {
 public:
  BenchBackend(std::unique_ptr<shell::Backend> window_backend, std::string save_folder)
      : window_(std::move(window_backend)), save_folder_(std::move(save_folder)) {}

  shell::Result<void> run(const shell::ShellConfiguration& configuration,
                          shell::BackendHost& host) override {
    // Queued before the wrapped run because an idle source fires only when a GLib main loop
    // iterates. It fires once, so windows opened later get no handlers.
    g_idle_add(add_handlers_to_windows, nullptr);
    return window_->run(configuration, host);
  }
  void quit() override { window_->quit(); }
  void post(std::function<void()> task) override { window_->post(std::move(task)); }
  bool deliver_events_now(const std::string& webview, const std::string& deliveries) override {
    return window_->deliver_events_now(webview, deliveries);
  }
  void evaluate_script(const std::string& webview, const std::string& script) override {
    window_->evaluate_script(webview, script);
  }
  void deliver_events(const std::string& webview, const std::string& deliveries,
                      std::function<void()> done) override {
    window_->deliver_events(webview, deliveries, std::move(done));
  }
  void show_save_dialog(shell::SaveDialogRequest request, shell::SaveDialogCallback done) override {
    // The callback runs before this method returns. With folder "/tmp" and suggested name "qr.png"
    // it receives "/tmp/qr.png".
    done(save_folder_ + "/" + request.default_name);
  }
  shell::Result<void> open_address(const std::string& address) override {
    return window_->open_address(address);
  }
  shell::WindowState window_state(const std::string& window) override {
    return window_->window_state(window);
  }
  void toggle_maximize(const std::string& window) override { window_->toggle_maximize(window); }
  std::string current_url(const std::string& webview) override {
    return window_->current_url(webview);
  }
  std::optional<std::string> known_directory(std::string_view name) override {
    return window_->known_directory(name);
  }

 private:
  std::unique_ptr<shell::Backend> window_;
  std::string save_folder_;
};

}  // namespace

std::unique_ptr<shell::Backend> make_bench_backend(std::unique_ptr<shell::Backend> window_backend,
                                                   std::string save_folder) {
  return std::make_unique<BenchBackend>(std::move(window_backend), std::move(save_folder));
}

}  // namespace bench

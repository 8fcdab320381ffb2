#include "shell/backends/gtk/gtk.recovery.h"

#include <string>
#include <utility>

#include "shell/backends/gtk/gtk.handles.h"
#include "shell/backends/gtk/gtk.load_failure.h"
#include "shell/backends/gtk/gtk.view_events.h"
#include "shell/recovery/recovery_pages.h"
#include "shell/recovery/recovery_policy.h"

namespace shell::gtk {
namespace {

class PageKeeper {
 public:
  PageKeeper(WebKitWebView* view, std::string product_name)
      : view_(view),
        product_name_(std::move(product_name)),
        network_(g_network_monitor_get_default()) {
    auto& events = view_events(view);
    events.load_changed.recovery = [this](WebKitWebView*, WebKitLoadEvent event) {
      load_changed(event);
    };
    events.decide_policy.recovery = [this](WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type) {
      return decide_policy(decision, type);
    };
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_ended), this);
    network_handler_ =
        g_signal_connect(network_, "network-changed", G_CALLBACK(on_network_changed), this);
  }

  ~PageKeeper() {
    g_signal_handler_disconnect(network_, network_handler_);
    stop_retrying();
  }

  PageKeeper(const PageKeeper&) = delete;
  PageKeeper& operator=(const PageKeeper&) = delete;

 private:
  void load_changed(WebKitLoadEvent event) {
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_COMMITTED)
      return;
    const char* uri = webkit_web_view_get_uri(view_);
    const std::string address = uri ? uri : "";
    if (address == "about:blank" && !builtin_html_.empty())
      return;  // the built-in page itself
    // A page is on its way (a retry, or a link the user followed), so no retry
    // may take over; should it fail, the next one is set then.
    stop_retrying();
    if (event == WEBKIT_LOAD_COMMITTED) {
      builtin_html_.clear();
      address_ = address;
      schedule_.reset();
    }
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                 gpointer data) {
    auto& keeper = *static_cast<PageKeeper*>(data);
    const std::string address = uri ? uri : "";
    const auto failure = load_failure(*error);
    switch (after_failed_load(failure, address, keeper.method_)) {
      case AfterFailedLoad::nothing:
        return FALSE;
      case AfterFailedLoad::show:
        keeper.stop_retrying();
        keeper.show(unreachable_page(address, failure, error->message, false));
        return TRUE;
      case AfterFailedLoad::show_and_retry:
        keeper.show_and_retry(unreachable_page(address, failure, error->message, true));
        return TRUE;
    }
    return TRUE;
  }

  // The certificate is never accepted, whatever is wrong with it; the built-in
  // page says what is.
  static gboolean on_tls_errors(WebKitWebView*, const char* uri, GTlsCertificate*,
                                GTlsCertificateFlags errors, gpointer data) {
    static_cast<PageKeeper*>(data)->show_and_retry(
        untrusted_site_page(uri, certificate_problems(errors)));
    return TRUE;
  }

  // The method of each navigation of the window is kept, for a load that fails. A built-in page
  // has nothing to reload (the engine would show an empty one): reloading it means trying its
  // page again.
  bool decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
      return false;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* method =
        webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
    method_ = method ? method : "";
    if (builtin_html_.empty() ||
        webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_RELOAD) {
      return false;
    }
    webkit_policy_decision_ignore(decision);
    retry();
    return true;
  }

  static void on_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    // An end asked for through the engine's API is meant; nothing here asks.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
      return;
    auto& keeper = *static_cast<PageKeeper*>(data);
    if (keeper.crashes_.spent_by_end_at(CrashBudget::Clock::now())) {
      keeper.stop_retrying();
      keeper.show(stopped_page(keeper.page_address()));
    } else if (!keeper.builtin_html_.empty()) {
      webkit_web_view_load_html(view, keeper.builtin_html_.c_str(), nullptr);
    } else {
      webkit_web_view_reload(view);
    }
  }

  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    auto& keeper = *static_cast<PageKeeper*>(data);
    if (available && keeper.retry_source_ != 0) {
      keeper.stop_retrying();
      keeper.retry();
    }
  }

  static gboolean on_retry_due(gpointer data) {
    auto& keeper = *static_cast<PageKeeper*>(data);
    keeper.retry_source_ = 0;
    keeper.retry();
    return G_SOURCE_REMOVE;
  }

  // The page the window stands for: the last one it showed, or before that
  // the one it is loading.
  std::string page_address() const {
    const char* uri = webkit_web_view_get_uri(view_);
    return address_.empty() && uri ? uri : address_;
  }

  void show(const BuiltinPage& page) {
    address_ = page.address;
    builtin_html_ = builtin_page_html(page, product_name_);
    webkit_web_view_load_html(view_, builtin_html_.c_str(), nullptr);
  }

  void show_and_retry(const BuiltinPage& page) {
    show(page);
    stop_retrying();
    retry_source_ =
        g_timeout_add_seconds(static_cast<guint>(schedule_.next().count()), on_retry_due, this);
  }

  void retry() { webkit_web_view_load_uri(view_, address_.c_str()); }

  void stop_retrying() {
    if (retry_source_ != 0)
      g_source_remove(retry_source_);
    retry_source_ = 0;
  }

  WebKitWebView* view_;
  std::string product_name_;
  GNetworkMonitor* network_;  // the process's own, never freed
  gulong network_handler_ = 0;
  std::string address_;       // the page shown, or the one a built-in page stands in for
  std::string builtin_html_;  // the built-in page shown, if any
  std::string method_;        // of the window's latest navigation
  CrashBudget crashes_;
  RetrySchedule schedule_;
  guint retry_source_ = 0;
};

}  // namespace

void keep_page_going(WebKitWebView* view, std::string product_name) {
  // Lives as long as the view; the view's signal handlers are gone by then.
  g_object_set_data_full(G_OBJECT(view), "veloriant-page-keeper",
                         new PageKeeper(view, std::move(product_name)), delete_data<PageKeeper>);
}

}  // namespace shell::gtk

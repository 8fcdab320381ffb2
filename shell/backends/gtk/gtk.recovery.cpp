#include "shell/backends/gtk/gtk.recovery.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <utility>

#include "shell/backends/gtk/gtk.builtin_pages.h"
#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// A page whose content process ends this often within the period brings it
// down each time; loading it again would only repeat that.
constexpr std::size_t ends_to_stop = 3;
constexpr auto ends_period = std::chrono::minutes(1);

// The wait before loading a page that failed to load again, doubled after each
// failure up to the longest. The longest is short: a site that is back (a
// restarted server, a network the system does not report) shows within
// seconds, and one failed load every few seconds costs nothing.
constexpr auto first_retry = std::chrono::seconds(2);
constexpr auto longest_retry = std::chrono::seconds(5);

// Loading the page again by itself helps only what comes back the same when asked again: an
// http or https page asked for without a form's data. A form's POST would go again as a GET
// without its data, and another scheme (a file, say) fails the same way every time.
bool worth_loading_again(const char* address, const std::string& method) {
  const char* scheme = address ? g_uri_peek_scheme(address) : nullptr;
  return (g_strcmp0(scheme, "http") == 0 || g_strcmp0(scheme, "https") == 0) && method != "POST";
}

// A load that another load or a download took over is no failure.
bool taken_over(const GError& error) {
  return g_error_matches(&error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(&error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(&error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

class PageKeeper {
 public:
  PageKeeper(WebKitWebView* view, std::string product_name)
      : view_(view),
        product_name_(std::move(product_name)),
        network_(g_network_monitor_get_default()) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_ended), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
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
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto& keeper = *static_cast<PageKeeper*>(data);
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_COMMITTED)
      return;
    const char* uri = webkit_web_view_get_uri(view);
    const std::string address = uri ? uri : "";
    if (address == "about:blank" && !keeper.builtin_html_.empty())
      return;  // the built-in page itself
    // A page is on its way (a retry, or a link the user followed), so no retry
    // may take over; should it fail, the next one is set then.
    keeper.stop_retrying();
    if (event == WEBKIT_LOAD_COMMITTED) {
      keeper.builtin_html_.clear();
      keeper.address_ = address;
      keeper.retry_delay_ = first_retry;
    }
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                 gpointer data) {
    if (taken_over(*error))
      return FALSE;
    auto& keeper = *static_cast<PageKeeper*>(data);
    if (worth_loading_again(uri, keeper.method_)) {
      keeper.show_and_retry(unreachable_page(uri, *error, true));
    } else {
      keeper.stop_retrying();
      keeper.show(unreachable_page(uri, *error, false));
    }
    return TRUE;
  }

  // The certificate is never accepted, whatever is wrong with it; the built-in
  // page says what is.
  static gboolean on_tls_errors(WebKitWebView*, const char* uri, GTlsCertificate*,
                                GTlsCertificateFlags errors, gpointer data) {
    static_cast<PageKeeper*>(data)->show_and_retry(untrusted_site_page(uri, errors));
    return TRUE;
  }

  // The method of each navigation of the window is kept, for a load that fails. A built-in page
  // has nothing to reload (the engine would show an empty one): reloading it means trying its
  // page again.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto& keeper = *static_cast<PageKeeper*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
      return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* method =
        webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
    keeper.method_ = method ? method : "";
    if (keeper.builtin_html_.empty() ||
        webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_RELOAD) {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    keeper.retry();
    return TRUE;
  }

  static void on_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    // An end asked for through the engine's API is meant; nothing here asks.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
      return;
    auto& keeper = *static_cast<PageKeeper*>(data);
    const auto now = Clock::now();
    keeper.ends_.push_back(now);
    while (now - keeper.ends_.front() > ends_period)
      keeper.ends_.pop_front();
    if (keeper.ends_.size() >= ends_to_stop) {
      keeper.ends_.clear();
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
        g_timeout_add_seconds(static_cast<guint>(retry_delay_.count()), on_retry_due, this);
    retry_delay_ = std::min<std::chrono::seconds>(retry_delay_ * 2, longest_retry);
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
  std::string address_;                 // the page shown, or the one a built-in page stands in for
  std::string builtin_html_;            // the built-in page shown, if any
  std::string method_;                  // of the window's latest navigation
  std::deque<Clock::time_point> ends_;  // of the content process, within the period
  std::chrono::seconds retry_delay_ = first_retry;
  guint retry_source_ = 0;
};

}  // namespace

void keep_page_going(WebKitWebView* view, std::string product_name) {
  // Lives as long as the view; the view's signal handlers are gone by then.
  g_object_set_data_full(G_OBJECT(view), "veloriant-page-keeper",
                         new PageKeeper(view, std::move(product_name)), delete_data<PageKeeper>);
}

}  // namespace shell::gtk

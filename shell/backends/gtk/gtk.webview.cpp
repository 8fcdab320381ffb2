#include "shell/backends/gtk/gtk.webview.h"

#include <optional>
#include <vector>

#include "shell/backends/gtk/gtk.drops.h"
#include "shell/backends/gtk/gtk.handles.h"
#include "shell/backends/gtk/gtk.recovery.h"
#include "shell/backends/gtk/gtk.view_events.h"
#include "shell/commands/origin.h"

namespace shell::gtk {
namespace {

std::optional<PageLoad> page_load(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      return PageLoad::started;
    case WEBKIT_LOAD_COMMITTED:
      return PageLoad::committed;
    case WEBKIT_LOAD_FINISHED:
      return PageLoad::finished;
    case WEBKIT_LOAD_REDIRECTED:
      break;
  }
  return std::nullopt;
}

// The app's windows are its configured ones and the sign-in pop-ups of its own
// pages (gtk.popups.h): a link that asks for a new window (target="_blank",
// which the page's link handler left alone) is dropped, and the window stays on
// its page.
bool refuse_new_window(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return false;
  webkit_policy_decision_ignore(decision);
  return true;
}

// What a page may have. The web app's own pages get the microphone and camera
// (it captures audio), as the operating system's privacy controls allow, the
// desktop's notifications, and reading the clipboard, which the engine asks for
// only during a user gesture. Other pages the window may be navigated to get
// none of these, and no page gets anything else.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  const auto& base = *static_cast<Origin*>(data);
  const bool grantable = WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) ||
                         WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request) ||
                         WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) ||
                         WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request);
  const char* uri = webkit_web_view_get_uri(view);
  if (grantable && uri && classify_page(uri, base) == PageKind::own) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// In the languages of the user's locale, as the locale names them ("de_CH", "de"); a language
// without an installed dictionary is skipped by the engine.
void check_spelling(WebKitWebContext* context) {
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  std::vector<const gchar*> languages;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    const bool plain =
        g_regex_match_simple("^[a-z]{2,3}(_[A-Z]{2})?$", *name, static_cast<GRegexCompileFlags>(0),
                             static_cast<GRegexMatchFlags>(0));
    if (plain)
      languages.push_back(*name);
  }
  if (languages.empty())
    return;  // the "C" locale: the engine's own choice
  languages.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, languages.data());
}

}  // namespace

WebKitWebContext* create_web_context(const std::string& identifier) {
  const String data(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  const String cache(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
  const Object<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
  // Without a file the engine keeps cookies in memory only, and a login ends with the app.
  const String cookies(g_build_filename(data.get(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager.get());
  check_spelling(context);
  return context;
}

WebKitWebView* create_web_view(WebKitWebContext* context, const WindowSettings& settings,
                               const Origin& base, std::function<void(PageLoad)> page_loaded) {
  const Object<WebKitSettings> owned_settings(webkit_settings_new());
  WebKitSettings* web_settings = owned_settings.get();
  webkit_settings_set_enable_javascript(web_settings, TRUE);
  // The page inspector only in development builds. The engine has no zoom
  // shortcuts of its own, so there are none to turn off.
  webkit_settings_set_enable_developer_extras(web_settings, settings.devtools);
  webkit_settings_set_enable_media_stream(web_settings, TRUE);
  // Pages are drawn and composited on the CPU: the GPU compositor's buffers
  // and contexts cost the web process about 70 MB, and the web app's canvas,
  // WebGL, media and camera work the same without it.
  webkit_settings_set_hardware_acceleration_policy(web_settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  const Object<WebKitUserContentManager> content(webkit_user_content_manager_new());
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                   web_settings, "user-content-manager", content.get(), nullptr));

  auto& events = view_events(view);
  events.load_changed.page_loaded = [page_loaded = std::move(page_loaded)](WebKitWebView*,
                                                                           WebKitLoadEvent event) {
    if (const auto load = page_load(event))
      page_loaded(*load);
  };
  watch_drops(view);
  events.decide_policy.new_windows = refuse_new_window;
  connect(view, "permission-request", G_CALLBACK(on_permission_request), base);
  keep_page_going(view, settings.title);
  return view;
}

}  // namespace shell::gtk

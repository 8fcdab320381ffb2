#pragma once
// Web views: the shared web context with its persistent data, and one web view
// per window.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/backends/backend.h"

namespace shell::gtk {

// The context of every web view: the default persistent website data, cookies
// included, kept under the user's data and cache folders in a folder named
// `identifier`; spelling checked in the user's languages.
WebKitWebContext* create_web_context(const std::string& identifier);

// A web view that reports its page loads to `page_loaded`, opens no window for
// a link (pop-ups: gtk.popups.h), gives microphone, camera, notifications and
// clipboard reads only to pages on `base`, and keeps its page going
// (gtk.recovery.h); it loads nothing yet.
WebKitWebView* create_web_view(WebKitWebContext* context, const WindowSettings& settings,
                               const Origin& base, std::function<void(PageLoad)> page_loaded);

}  // namespace shell::gtk

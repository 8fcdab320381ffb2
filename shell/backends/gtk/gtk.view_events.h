#pragma once
// A web view's page loads and navigation decisions reach the parts that act on them through one
// "load-changed" and one "decide-policy" handler, which call the parts in the order written
// here. Each part fills its slot when it is set up on the view; an empty slot is passed over (a
// pop-up's view has only the bridge).

#include <webkit2/webkit2.h>

#include <functional>

namespace shell::gtk {

using LoadListener = std::function<void(WebKitWebView*, WebKitLoadEvent)>;
// True when it took the decision, which ends the emission: the parts after it never see it.
using PolicyDecider =
    std::function<bool(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>;

// "load-changed", in this order. None of them ends the emission or depends on another's work.
struct LoadListeners {
  LoadListener page_loaded;  // the core's page-load hook (gtk.webview.h)
  LoadListener recovery;     // the page the window stands for; a retry stops (gtk.recovery.h)
  LoadListener bridge;       // the committed address that callers are judged by (gtk.bridge.h)
  LoadListener editing;      // the Edit items, enabled or not (gtk.editing.h)
};

// "decide-policy", in this order.
struct PolicyDeciders {
  // A dropped address that the page did not take is not loaded: the window stays on its page
  // (gtk.drops.h). First, so that no part after it counts the load as the window's navigation.
  PolicyDecider drops;
  // A link that asks for a new window is dropped (gtk.webview.h).
  PolicyDecider new_windows;
  // Keeps each navigation's method for a load that fails, and takes a Reload on a built-in page
  // as trying the page again (gtk.recovery.h). Last: it sees only navigations that go ahead.
  PolicyDecider recovery;
};

struct ViewEvents {
  LoadListeners load_changed;
  PolicyDeciders decide_policy;
};

// The view's slots, made and connected on the first call; they live as long as the view.
ViewEvents& view_events(WebKitWebView* view);

}  // namespace shell::gtk

#pragma once
// Windows that the app's own pages open for a sign-in: window.open during a user gesture, for a
// provider's page that reports back to its opener and closes. A pop-up shares its opener's
// session and cookies and is related to it, so that window.opener.postMessage works; the page
// closes it with window.close(); it has the size the page asks for, within bounds, and its
// page's title. A pop-up is not one of the app's windows: the calls of its pages come from its
// own label, "popup-1" and so on, to which the permission set grants nothing. At most three are
// open at once; a page elsewhere, or a page without a gesture, opens none, and a pop-up opens
// no further one. The context menus offer no "Open … in New Window".

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>

#include "shell/commands/origin.h"

namespace shell::gtk {

class Popups {
 public:
  // Gives each pop-up's web view the page bridge, under the pop-up's label.
  using InstallBridge = std::function<void(WebKitWebView*, const std::string& label)>;

  Popups(Origin own, InstallBridge install_bridge);
  // Closes every pop-up.
  ~Popups();
  Popups(const Popups&) = delete;
  Popups& operator=(const Popups&) = delete;

  // Lets the pages of `opener`, one of the app's windows, open pop-ups.
  void open_from(WebKitWebView* opener);

 private:
  static GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer data);
  static void on_destroyed(GtkWidget* window, gpointer data);

  Origin own_;
  InstallBridge install_bridge_;
  unsigned opened_ = 0;                     // for the labels
  std::map<GtkWidget*, std::string> open_;  // window → label; main thread only
};

}  // namespace shell::gtk

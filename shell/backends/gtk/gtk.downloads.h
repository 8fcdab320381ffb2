#pragma once
// Downloads, whether a page or the user starts them, from any page: each asks where to save
// with the native save dialog (modal to its window, in the Downloads folder, with the suggested
// name; the dialog asks before replacing a file), and is written under a temporary name beside
// the chosen one, which it takes only once complete. A download that is cancelled or fails
// leaves nothing behind, and nothing is written anywhere the user did not choose.

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/backends/gtk/gtk.handles.h"

namespace shell::gtk {

class Downloads {
 public:
  explicit Downloads(WebKitWebContext* context);
  // Cancels the downloads still running and removes what they wrote.
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  struct Running;

 private:
  Object<WebKitWebContext> context_;
  // Shared with the dialogs still open, which may answer after the downloads have gone.
  std::shared_ptr<Running> running_;
};

}  // namespace shell::gtk

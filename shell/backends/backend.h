#pragma once
// The one interface behind which every platform call lives. A backend owns the
// event loop, the windows and their web views; the shell core talks to it only
// through this interface, and it reports back through BackendHost.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/configuration.h"
#include "shell/commands/command.h"
#include "shell/commands/result.h"

namespace shell {

enum class PageLoad { started, committed, finished };

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct SaveDialogRequest {
  std::vector<FileFilter> filters;
  std::string default_name;
};

// Receives the chosen path, or nothing when the user cancelled; called once.
using SaveDialogCallback = std::function<void(std::optional<std::string>)>;

struct Position {
  int x = 0;
  int y = 0;
};

struct WindowState {
  std::string title;
  Size inner_size;
  Size outer_size;
  Position inner_position;
  Position outer_position;
  double scale_factor = 1.0;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool focused = false;
  bool visible = false;
  std::string theme;  // "light" or "dark"
};

// A call from a page, as a backend received it.
struct Invocation {
  Caller caller;  // page kind is filled in by the core
  std::string command;
  Body body;
};

// What a backend calls into; always on the main thread.
class BackendHost {
 public:
  virtual void page_loaded(const std::string& webview, PageLoad load) = 0;
  // `reply` is called exactly once, on the main thread.
  virtual void invoke(Invocation invocation, std::function<void(Answer)> reply) = 0;

 protected:
  ~BackendHost() = default;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Creates the windows of the configuration, loads their pages and runs the
  // event loop on the calling thread until the application quits.
  virtual Result<void> run(const ShellConfiguration& configuration, BackendHost& host) = 0;
  virtual void quit() = 0;

  // Any thread: runs `task` on the main thread.
  virtual void post(std::function<void()> task) = 0;
  // Any thread: hands `deliveries` to the page at once, when the backend has a way to the page
  // from this thread and nothing given to deliver_events is still on its way there. Whether it
  // did (or the page has gone, so that nothing could have them); if not, the caller keeps them
  // for deliver_events.
  virtual bool deliver_events_now(const std::string& webview, const std::string& deliveries) = 0;

  // Main thread from here on.
  // Starts evaluating a script in a web view's current page without waiting.
  virtual void evaluate_script(const std::string& webview, const std::string& script) = 0;
  // Hands events to the page-side callbacks of a web view's current page:
  // `deliveries` is a JSON array of event_delivery texts (event_listeners.h).
  // `done`, if given, is called once, later, on the main thread, when the page
  // has had them or could not have them; without it the page does not reply.
  virtual void deliver_events(const std::string& webview, const std::string& deliveries,
                              std::function<void()> done) = 0;
  virtual void show_save_dialog(SaveDialogRequest request, SaveDialogCallback done) = 0;
  // Opens an address in the desktop's default application for it.
  virtual Result<void> open_address(const std::string& address) = 0;
  virtual WindowState window_state(const std::string& window) = 0;
  virtual void toggle_maximize(const std::string& window) = 0;
  virtual std::string current_url(const std::string& webview) = 0;
  // A user folder by name ("home", "temp", "config", "data", "cache",
  // "desktop", "document", "download", "picture", ...), or nothing.
  virtual std::optional<std::string> known_directory(std::string_view name) = 0;
};

}  // namespace shell

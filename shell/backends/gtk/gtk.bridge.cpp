#include "shell/backends/gtk/gtk.bridge.h"

#include <gio/gunixfdlist.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

#include "shell/backends/gtk/gtk.bridge_names.h"
#include "shell/backends/gtk/gtk.handles.h"
#include "shell/backends/gtk/gtk.view_events.h"
#include "shell/bridge/bridge_script.h"
#include "shell/bridge/envelope.h"
#include "shell/commands/json_text.h"
#include "shell/commands/origin.h"
#include "shell/commands/permissions.h"

namespace shell::gtk {
namespace {

void send_reply(WebKitUserMessage* message, std::string_view call_id, const Answer& answer) {
  const auto text = bridge_reply(call_id, answer);
  webkit_user_message_send_reply(
      message, webkit_user_message_new(bridge_message, g_variant_new_string(text.c_str())));
}

Answer refusal(const std::string& text) {
  return {false, json_text(nlohmann::json(text))};
}

// Calls waiting for their answers, each with the engine's message to reply to. The messages are
// taken, answered and let go of on the main thread only; whoever answers on a worker posts the
// answer under the call's key.
class WaitingCalls {
 public:
  std::uint64_t add(WebKitUserMessage* message, std::string call_id) {
    const auto key = next_key_++;
    calls_.emplace(key, Call{Object<WebKitUserMessage>(WEBKIT_USER_MESSAGE(g_object_ref(message))),
                             std::move(call_id)});
    return key;
  }

  void answer(std::uint64_t key, const Answer& answer) {
    const auto call = calls_.find(key);
    if (call == calls_.end())
      return;
    send_reply(call->second.message.get(), call->second.call_id, answer);
    calls_.erase(call);
  }

 private:
  struct Call {
    Object<WebKitUserMessage> message;
    std::string call_id;
  };
  std::map<std::uint64_t, Call> calls_;
  std::uint64_t next_key_ = 0;
};

struct Bridge {
  std::string label;
  BackendHost* host;
  // The address of the document the top frame shows, as committed; a document's origin never
  // changes while it lives (pushState and fragments stay on it), so later changes of the
  // address within the document are left out.
  std::string committed;
  std::shared_ptr<WaitingCalls> waiting = std::make_shared<WaitingCalls>();
  std::shared_ptr<EventSocket> events;
};

// The new document's module gets the far end of a socket of its own, in a message that goes
// before any event the document can listen for.
void hand_over_event_socket(WebKitWebView* view, EventSocket& events) {
  const int far_end = events.renew();
  if (far_end < 0)
    return;
  const Object<GUnixFDList> descriptors(g_unix_fd_list_new_from_array(&far_end, 1));
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new_with_fd_list(events_socket_message, nullptr, descriptors.get()),
      nullptr, nullptr, nullptr);
}

void note_committed(Bridge& bridge, WebKitWebView* view, WebKitLoadEvent event) {
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  const char* address = webkit_web_view_get_uri(view);
  bridge.committed = address ? address : "";
  if (bridge.events)
    hand_over_event_socket(view, *bridge.events);
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto& bridge = *static_cast<Bridge*>(data);
  if (g_strcmp0(webkit_user_message_get_name(message), bridge_message) != 0)
    return FALSE;
  // A request that cannot be read names no call that could be answered.
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    send_reply(message, "", refusal(std::string(invalid_bridge_request)));
    return TRUE;
  }
  auto request = parse_bridge_request(g_variant_get_string(parameters, nullptr));
  if (!request) {
    send_reply(message, "", refusal(std::string(invalid_bridge_request)));
    return TRUE;
  }
  // The call is the calling document's, judged by that document's address. A document that has
  // been replaced, or whose origin is not that of the document the window shows (one whose
  // process the window has left, its call on the way while the next one committed), is
  // treated like any page the permission set does not know.
  if (request->caller.empty() || !same_page_origin(request->caller, bridge.committed)) {
    send_reply(message, request->call_id, refusal(acl_refusal(request->command)));
    return TRUE;
  }

  const auto key = bridge.waiting->add(message, std::move(request->call_id));
  Invocation invocation{Caller{bridge.label, bridge.label, request->caller, PageKind::remote},
                        std::move(request->command), std::move(request->body)};
  bridge.host->invoke(std::move(invocation),
                      [waiting = std::weak_ptr(bridge.waiting), key](const Answer& answer) {
                        if (const auto calls = waiting.lock())
                          calls->answer(key, answer);
                      });
  return TRUE;
}

// The module's folder: lib/<triplet>/veloriant-desktop one level above the
// executable's folder, where the package installs it (/usr/bin and
// /usr/lib/<triplet>/veloriant-desktop) and where the build puts it for the
// executables one folder below the build's top; nothing when it is not there.
std::string bridge_module_folder() {
  const String executable(g_file_read_link("/proc/self/exe", nullptr));
  if (!executable)
    return {};
  const String folder(g_path_get_dirname(executable.get()));
  const String beside(g_build_filename(folder.get(), "..", "lib", VELORIANT_LIBRARY_ARCHITECTURE,
                                       "veloriant-desktop", nullptr));
  const String module(g_build_filename(beside.get(), bridge_module, nullptr));
  if (!g_file_test(module.get(), G_FILE_TEST_IS_REGULAR))
    return {};
  return beside.get();
}

}  // namespace

void load_bridge_module(WebKitWebContext* context) {
  const auto folder = bridge_module_folder();
  if (folder.empty())
    std::fprintf(stderr, "the bridge's module %s was not found; pages get no commands\n",
                 bridge_module);
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

void install_bridge(WebKitWebView* view, const std::string& label, bool development,
                    BackendHost& host, std::shared_ptr<EventSocket> events) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  // For every document of the top frame, before the page's own scripts.
  WebKitUserScript* script = webkit_user_script_new(
      page_bridge_script(development).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Lives as long as the view; the view's signal handlers are gone by then.
  auto* bridge = new Bridge{label, &host, {}, std::make_shared<WaitingCalls>(), std::move(events)};
  g_object_set_data_full(G_OBJECT(view), "veloriant-bridge", bridge, delete_data<Bridge>);
  view_events(view).load_changed.bridge = [bridge](WebKitWebView* view, WebKitLoadEvent event) {
    note_committed(*bridge, view, event);
  };
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), bridge);
}

}  // namespace shell::gtk

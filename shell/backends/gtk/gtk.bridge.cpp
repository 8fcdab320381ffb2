#include "shell/backends/gtk/gtk.bridge.h"

#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <utility>

#include "shell/backends/gtk/gtk.handles.h"
#include "shell/backends/gtk/gtk.scripts.h"
#include "shell/bridge/bridge_script.h"
#include "shell/bridge/envelope.h"
#include "shell/json_text.h"
#include "shell/origin.h"

namespace shell::gtk {
namespace {

constexpr const char* handler_name = "veloriant";

// A script for every document of the top frame, run before the page's own.
void add_script(WebKitUserContentManager* content, const std::string& source,
                const char* world = nullptr) {
  constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script =
      world
          ? webkit_user_script_new_for_world(source.c_str(), frames, time, world, nullptr, nullptr)
          : webkit_user_script_new(source.c_str(), frames, time, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

struct Endpoint {
  WebKitWebView* view;  // owns the user content manager that owns this
  std::string label;
  std::string key;
  BackendHost* host;
};

// Holds a pending reply until the shell core answers it.
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply(webkit_script_message_reply_ref(reply)),
        context(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  WebKitScriptMessageReply* reply;
  Object<JSCContext> context;
};

void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, std::string_view call_id,
                const Answer& answer) {
  const auto text = bridge_reply(call_id, answer);
  const Object<JSCValue> value(jsc_value_new_string(context, text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

Answer refusal(const std::string& text) {
  return {false, json_text(nlohmann::json(text))};
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  const auto& endpoint = *static_cast<Endpoint*>(data);
  JSCContext* context = jsc_value_get_context(message);
  // A request that cannot be read names no call that could be answered.
  if (!jsc_value_is_string(message)) {
    send_reply(reply, context, "", refusal("invalid bridge request"));
    return TRUE;
  }
  auto request = parse_bridge_request(String(jsc_value_to_string(message)).get());
  if (!request || request->key != endpoint.key) {
    send_reply(reply, context, request ? request->call_id : "", refusal("invalid bridge request"));
    return TRUE;
  }
  // The page is judged by the address the window shows; a caller that is not
  // that page (one that is leaving, or one that just navigated the window) is
  // treated like any page the permission set does not know.
  const char* shown = webkit_web_view_get_uri(endpoint.view);
  const std::string view_url = shown ? shown : "";
  if (!same_page_origin(request->page_url, view_url)) {
    send_reply(reply, context, request->call_id,
               refusal("Command " + request->command + " not allowed by ACL"));
    return TRUE;
  }

  auto pending = std::make_shared<PendingReply>(reply, context);
  Invocation invocation{Caller{endpoint.label, endpoint.label, view_url, PageKind::remote},
                        std::move(request->command), std::move(request->body)};
  endpoint.host->invoke(std::move(invocation),
                        [pending, call_id = std::move(request->call_id)](Answer answer) {
                          send_reply(pending->reply, pending->context.get(), call_id, answer);
                        });
  return TRUE;
}

}  // namespace

std::string new_bridge_key() {
  std::random_device random;
  std::string key;
  for (int word = 0; word < 4; ++word) {
    std::array<char, 9> hex{};
    std::snprintf(hex.data(), hex.size(), "%08x", static_cast<unsigned>(random()));
    key += hex.data();
  }
  return key;
}

void install_bridge(WebKitWebView* view, const std::string& label, const std::string& key,
                    BackendHost& host) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  add_script(content, filled_script(bridge_script));  // the main world never sees the key
  add_script(content,
             filled_script(relay_script,
                           {{"__VELORIANT_HANDLER__", handler_name}, {"__VELORIANT_KEY__", key}}),
             bridge_world);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name,
                                                                         bridge_world);
  const std::string signal = std::string("script-message-with-reply-received::") + handler_name;
  connect(content, signal.c_str(), G_CALLBACK(on_message), Endpoint{view, label, key, &host});
}

}  // namespace shell::gtk

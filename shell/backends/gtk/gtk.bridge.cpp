#include "shell/backends/gtk/gtk.bridge.h"

#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <utility>

#include "shell/backends/gtk/gtk.bridge_names.h"
#include "shell/backends/gtk/gtk.handles.h"
#include "shell/bridge/bridge_script.h"
#include "shell/bridge/envelope.h"
#include "shell/json_text.h"
#include "shell/origin.h"

namespace shell::gtk {
namespace {

struct Endpoint {
  WebKitWebView* view;
  std::string label;
  std::string key;
  BackendHost* host;
};

void send_reply(WebKitUserMessage* message, std::string_view call_id, const Answer& answer) {
  const auto text = bridge_reply(call_id, answer);
  webkit_user_message_send_reply(
      message, webkit_user_message_new(bridge_message, g_variant_new_string(text.c_str())));
}

Answer refusal(const std::string& text) {
  return {false, json_text(nlohmann::json(text))};
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  const auto& endpoint = *static_cast<Endpoint*>(data);
  if (g_strcmp0(webkit_user_message_get_name(message), bridge_message) != 0)
    return FALSE;
  // A request that cannot be read names no call that could be answered.
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    send_reply(message, "", refusal("invalid bridge request"));
    return TRUE;
  }
  auto request = parse_bridge_request(g_variant_get_string(parameters, nullptr));
  if (!request || request->key != endpoint.key) {
    send_reply(message, request ? request->call_id : "", refusal("invalid bridge request"));
    return TRUE;
  }
  // The page is judged by the address the window shows; a caller that is not
  // that page (one that is leaving, or one that just navigated the window) is
  // treated like any page the permission set does not know.
  const char* shown = webkit_web_view_get_uri(endpoint.view);
  const std::string view_url = shown ? shown : "";
  if (!same_page_origin(request->page_url, view_url)) {
    send_reply(message, request->call_id,
               refusal("Command " + request->command + " not allowed by ACL"));
    return TRUE;
  }

  std::shared_ptr<WebKitUserMessage> pending(WEBKIT_USER_MESSAGE(g_object_ref(message)),
                                             ObjectUnref());
  Invocation invocation{Caller{endpoint.label, endpoint.label, view_url, PageKind::remote},
                        std::move(request->command), std::move(request->body)};
  endpoint.host->invoke(std::move(invocation),
                        [pending, call_id = std::move(request->call_id)](Answer answer) {
                          send_reply(pending.get(), call_id, answer);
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

void load_bridge_module(WebKitWebContext* context, const std::string& key) {
  const auto folder = bridge_module_folder();
  if (folder.empty())
    std::fprintf(stderr, "the bridge's module %s was not found; pages get no commands\n",
                 bridge_module);
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 g_variant_new_string(key.c_str()));
}

void install_bridge(WebKitWebView* view, const std::string& label, const std::string& key,
                    BackendHost& host) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  // For every document of the top frame, before the page's own scripts.
  WebKitUserScript* script = webkit_user_script_new(
      filled_script(bridge_script).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  connect(view, "user-message-received", G_CALLBACK(on_user_message),
          Endpoint{view, label, key, &host});
}

}  // namespace shell::gtk

// The bridge's transport in the web process: a module the web engine loads
// beside every page. It gives each document of the top frame's main world, and
// nothing else, the function through which the page-side script sends its
// calls. The function is bound to the document it was given to: each call goes
// to the window's process with the address the engine committed for that
// document, never the address the frame is loading meanwhile, nor one a script
// says; and the reply comes back to the function's callback. The other way,
// it hands the events the window sends to the page-side script of the document
// the top frame shows, from a socket of the document's own or as messages.

#include <glib-unix.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <string>

#include "shell/backends/gtk/gtk.bridge_names.h"
#include "shell/backends/gtk/gtk.event_frames.h"
#include "shell/backends/gtk/gtk.handles.h"
#include "shell/bridge/bridge_script.h"

namespace {

using shell::gtk::Object;
using shell::gtk::String;

// The page's top frame, kept on the page from its first document on.
constexpr const char* top_frame_key = "veloriant-top-frame";
// The reader of the events socket of the page's latest document.
constexpr const char* events_reader_key = "veloriant-events-reader";

// The document a transport was given to.
struct Document {
  Object<WebKitWebPage> page;
  Object<WebKitFrame> frame;  // the top frame, which shows one document after another
  std::string address;        // as the engine committed it for this document
};

// Whether the calling script belongs to the document the top frame shows now. One it has
// replaced (its scripts may still run while it goes) calls as no page at all. One restored from
// the back/forward cache is shown again with its own script context, so it calls as itself.
bool calling_from_shown_document(WebKitFrame* frame) {
  const Object<JSCContext> shown(webkit_frame_get_js_context(frame));
  return shown.get() == jsc_context_get_current();
}

// Calls the page's callback with the reply; with nothing when there is none, which the
// page-side script answers as a failed call.
void on_reply(GObject* page, GAsyncResult* result, gpointer data) {
  const Object<JSCValue> callback(static_cast<JSCValue*>(data));
  const Object<WebKitUserMessage> reply(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, nullptr));
  GVariant* parameters = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
  const bool text = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING);
  const Object<JSCValue> ignored(
      text ? jsc_value_function_call(callback.get(), G_TYPE_STRING,
                                     g_variant_get_string(parameters, nullptr), G_TYPE_NONE)
           : jsc_value_function_call(callback.get(), G_TYPE_NONE));
}

// transport(request, callback): the request string goes to the window's process as
// "<document address>\n<request>", the address left empty for a document the frame no longer
// shows; `callback` is called once with the reply string.
void send(GPtrArray* arguments, gpointer data) {
  const auto& document = *static_cast<Document*>(data);
  if (arguments->len < 2)
    return;
  auto* request = static_cast<JSCValue*>(g_ptr_array_index(arguments, 0));
  auto* callback = static_cast<JSCValue*>(g_ptr_array_index(arguments, 1));
  if (!jsc_value_is_string(request) || !jsc_value_is_function(callback))
    return;
  const char* caller =
      calling_from_shown_document(document.frame.get()) ? document.address.c_str() : "";
  const String text(jsc_value_to_string(request));
  GVariant* envelope = g_variant_new_take_string(g_strconcat(caller, "\n", text.get(), nullptr));
  webkit_web_page_send_message_to_view(
      document.page.get(), webkit_user_message_new(shell::gtk::bridge_message, envelope), nullptr,
      on_reply, g_object_ref(callback));
}

// A new document's window in some world of some frame: only the top frame's main world gets
// the transport, before any script runs there. The page-side script takes it and removes it.
// The frame has committed the document by now, so its address is the document's, after any
// redirect.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (!webkit_frame_is_main_frame(frame))
    return;
  g_object_set_data_full(G_OBJECT(page), top_frame_key, g_object_ref(frame), g_object_unref);
  const char* address = webkit_frame_get_uri(frame);
  auto* document =
      new Document{Object<WebKitWebPage>(WEBKIT_WEB_PAGE(g_object_ref(page))),
                   Object<WebKitFrame>(WEBKIT_FRAME(g_object_ref(frame))), address ? address : ""};
  const Object<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  const Object<JSCValue> transport(
      jsc_value_new_function_variadic(context.get(), nullptr, G_CALLBACK(send), document,
                                      shell::gtk::delete_data<Document>, G_TYPE_NONE));
  const Object<JSCValue> window(jsc_context_get_global_object(context.get()));
  const std::string name(shell::bridge_transport);
  jsc_value_object_define_property_data(window.get(), name.c_str(), JSC_VALUE_PROPERTY_CONFIGURABLE,
                                        transport.get());
}

// Hands each [callback id, message] pair of `deliveries`, a JSON array, to the page-side script's
// deliver in the main world of the document the top frame shows. A document without the
// page-side script gets none; one that came after the events were sent finds no callback under
// their ids, which each document draws afresh.
void deliver(WebKitFrame* frame, const char* deliveries) {
  const Object<JSCContext> context(webkit_frame_get_js_context(frame));
  const Object<JSCValue> window(jsc_context_get_global_object(context.get()));
  const std::string name(shell::page_interface);
  const Object<JSCValue> ipc(jsc_value_object_get_property(window.get(), name.c_str()));
  if (!jsc_value_is_object(ipc.get()))
    return;
  const Object<JSCValue> pairs(jsc_value_new_from_json(context.get(), deliveries));
  if (!pairs || !jsc_value_is_array(pairs.get()))
    return;
  const Object<JSCValue> length(jsc_value_object_get_property(pairs.get(), "length"));
  const auto count = static_cast<guint>(jsc_value_to_int32(length.get()));
  for (guint index = 0; index < count; ++index) {
    const Object<JSCValue> pair(jsc_value_object_get_property_at_index(pairs.get(), index));
    const Object<JSCValue> callback(jsc_value_object_get_property_at_index(pair.get(), 0));
    const Object<JSCValue> message(jsc_value_object_get_property_at_index(pair.get(), 1));
    const Object<JSCValue> ignored(
        jsc_value_object_invoke_method(ipc.get(), "deliver", JSC_TYPE_VALUE, callback.get(),
                                       JSC_TYPE_VALUE, message.get(), G_TYPE_NONE));
  }
}

// The events socket of one document, from the window's process; it closes its end when the
// next document comes or the view goes.
struct EventsReader {
  WebKitWebPage* page;  // which owns the reader
  int fd;
  guint watch = 0;
  std::string bytes;  // the beginning of a frame whose end has not come yet

  ~EventsReader() {
    if (watch)
      g_source_remove(watch);
    close(fd);
  }
};

gboolean on_events_readable(gint fd, GIOCondition, gpointer data) {
  auto& reader = *static_cast<EventsReader*>(data);
  // A bound on what one turn reads, so that a window that writes without pause cannot hold the
  // page's thread in here.
  constexpr std::size_t read_bound = 1 << 20;
  bool ended = false;
  for (char chunk[65536]; reader.bytes.size() < read_bound;) {
    const auto got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      reader.bytes.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      ended = true;
      break;
    } else if (errno != EINTR) {
      break;
    }
  }
  if (ended)
    reader.watch = 0;
  // The page's callbacks may end this reader (a document they open replaces this one): nothing
  // of it is touched after them.
  auto* frame = static_cast<WebKitFrame*>(g_object_get_data(G_OBJECT(reader.page), top_frame_key));
  for (const auto& deliveries : shell::gtk::take_event_frames(reader.bytes)) {
    if (frame)
      deliver(frame, deliveries.c_str());
  }
  return ended ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

void read_events_socket(WebKitWebPage* page, WebKitUserMessage* message) {
  GUnixFDList* descriptors = webkit_user_message_get_fd_list(message);
  if (!descriptors || g_unix_fd_list_get_length(descriptors) != 1)
    return;
  const int fd = g_unix_fd_list_get(descriptors, 0, nullptr);
  if (fd < 0)
    return;
  auto* reader = new EventsReader{page, fd, 0, {}};
  if (g_unix_set_fd_nonblocking(fd, TRUE, nullptr))
    reader->watch = g_unix_fd_add(fd, G_IO_IN, on_events_readable, reader);
  // The reader of the document before goes with its socket.
  g_object_set_data_full(G_OBJECT(page), events_reader_key, reader,
                         shell::gtk::delete_data<EventsReader>);
}

// Events from the window's process: the socket of a new document, or events as a message. The
// reply, when one asks for it, tells the window's process the page has had them, so that it
// sends more only then.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, shell::gtk::events_socket_message) == 0) {
    read_events_socket(page, message);
    return TRUE;
  }
  if (g_strcmp0(name, shell::gtk::events_message) != 0)
    return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sb)")))
    return TRUE;
  const char* deliveries = nullptr;
  gboolean reply_wanted = FALSE;
  g_variant_get(parameters, "(&sb)", &deliveries, &reply_wanted);
  if (auto* frame = static_cast<WebKitFrame*>(g_object_get_data(G_OBJECT(page), top_frame_key)))
    deliver(frame, deliveries);
  if (reply_wanted)
    webkit_user_message_send_reply(message,
                                   webkit_user_message_new(shell::gtk::events_message, nullptr));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}

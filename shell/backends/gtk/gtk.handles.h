#pragma once
// Ownership of what GLib hands over: an object reference given back with
// g_object_unref, a string freed with g_free, and the data a signal handler
// needs, deleted with its connection.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace shell::gtk {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Object = std::unique_ptr<T, ObjectUnref>;

struct Free {
  void operator()(gpointer memory) const { g_free(memory); }
};
using String = std::unique_ptr<gchar, Free>;

// The GDestroyNotify of data made with `new T`.
template <class T>
void delete_data(gpointer data) {
  delete static_cast<T*>(data);
}

// Connects `callback` to `signal` of `instance` with a copy of `data` as its
// user data, which lives as long as the connection. Returns that copy.
template <class T>
T* connect(gpointer instance, const char* signal, GCallback callback, T data) {
  auto* owned = new T(std::move(data));
  g_signal_connect_data(
      instance, signal, callback, owned, [](gpointer data, GClosure*) { delete_data<T>(data); },
      GConnectFlags(0));
  return owned;
}

}  // namespace shell::gtk

// RAII owners for GLib and GObject handles.
#pragma once

#include <glib-object.h>

#include <memory>

namespace trevanto::platform {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

// Owns one reference of a GObject.
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

template <typename T>
GPtr<T> adopt(T* object) {
  return GPtr<T>(object);
}

struct GErrorFree {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace trevanto::platform

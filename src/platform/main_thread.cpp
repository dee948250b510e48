#include "platform/main_thread.h"

#include <glib.h>

#include <thread>

namespace trevanto::platform {

namespace {

std::thread::id main_thread_id;

gboolean run_work(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  (*work)();
  return G_SOURCE_REMOVE;
}

void free_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void set_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id; }

void post_to_main(std::function<void()> work) {
  if (on_main_thread()) {
    work();
    return;
  }
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_work,
                             new std::function<void()>(std::move(work)), free_work);
}

void post_to_main(void (*run)(void* data), void* data) {
  if (on_main_thread()) {
    run(data);
    return;
  }
  struct Call {
    static gboolean once(gpointer call) {
      auto* c = static_cast<Call*>(call);
      c->run(c->data);
      return G_SOURCE_REMOVE;
    }
    void (*run)(void*);
    void* data;
  };
  // GLib allocates the source itself (and ends the process when it cannot).
  auto* call = g_new(Call, 1);
  *call = Call{run, data};
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, Call::once, call, g_free);
}

}  // namespace trevanto::platform

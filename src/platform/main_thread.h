// Work for the GTK main thread: posting from any thread, and running there while the caller waits.
#pragma once

#include <functional>
#include <future>
#include <type_traits>

namespace trevanto::platform {

// Marks the calling thread as the main thread (once, before the event loop).
void set_main_thread();
bool on_main_thread();

// Runs `work` on the main thread: at once when called there, else from the main loop.
void post_to_main(std::function<void()> work);
// The same for `run(data)`, taking no memory of its own (for answers that must go out when memory is short).
void post_to_main(void (*run)(void* data), void* data);

// Runs `work` on the main thread and returns its result; the caller waits.
template <typename F>
auto run_on_main(F work) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (on_main_thread()) return work();
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  post_to_main([promise, work = std::move(work)]() mutable {
    if constexpr (std::is_void_v<R>) {
      work();
      promise->set_value();
    } else {
      promise->set_value(work());
    }
  });
  return future.get();
}

}  // namespace trevanto::platform

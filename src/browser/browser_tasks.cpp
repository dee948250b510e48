#include "browser/browser_tasks.h"

#include <fmt/format.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "app/error_log.h"

namespace trevanto::browser {

namespace {

struct Tasks {
  // Tab operations wait for each other in order; a few threads keep a waiting one from holding up
  // the rest (reload, the quick adds and the downloads' follow-ups take no such lock).
  asio::thread_pool pool{6};
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t running = 0;
};

Tasks& tasks() {
  static Tasks* instance = new Tasks();  // lives until the process ends
  return *instance;
}

}  // namespace

void spawn_task(std::function<void()> task) {
  Tasks& t = tasks();
  {
    std::lock_guard lock(t.mutex);
    ++t.running;
  }
  asio::post(t.pool, [&t, task = std::move(task)] {
    try {
      task();
    } catch (const std::exception& error) {
      app::app_log("browser", fmt::format("Browser-Task fehlgeschlagen: {}", error.what()));
    } catch (...) {
      app::app_log("browser", "Browser-Task fehlgeschlagen");
    }
    {
      std::lock_guard lock(t.mutex);
      --t.running;
    }
    t.idle.notify_all();
  });
}

void spawn_thread(std::function<void()> work) {
  Tasks& t = tasks();
  {
    std::lock_guard lock(t.mutex);
    ++t.running;
  }
  std::thread([&t, work = std::move(work)] {
    try {
      work();
    } catch (const std::exception& error) {
      app::app_log("browser", fmt::format("Browser-Thread fehlgeschlagen: {}", error.what()));
    }
    {
      std::lock_guard lock(t.mutex);
      --t.running;
    }
    t.idle.notify_all();
  }).detach();
}

void wait_for_tasks() {
  Tasks& t = tasks();
  std::unique_lock lock(t.mutex);
  t.idle.wait(lock, [&] { return t.running == 0; });
}

}  // namespace trevanto::browser

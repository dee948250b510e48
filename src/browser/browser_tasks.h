// Detached tasks of the in-app browser: what a main-thread callback starts when the work needs the tab
// operation lock, the database or a wait. They run on worker threads of their own, never on the main thread.
#pragma once

#include <functional>

namespace trevanto::browser {

// Starts `task` on a browser worker thread; an exception it throws is logged and dropped.
void spawn_task(std::function<void()> task);

// Starts `work` on a new thread of its own (a long job such as a ZIP extraction); counted like a task.
void spawn_thread(std::function<void()> work);

// Waits until every task and thread started so far has ended (tests).
void wait_for_tasks();

}  // namespace trevanto::browser

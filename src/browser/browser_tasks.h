// Detached tasks of the in-app browser: what a main-thread callback starts when the work needs the tab
// operation lock, the database or a wait. They run on worker threads of their own, never on the main thread.
#pragma once

#include <functional>

namespace trevanto::browser {

// Starts `task` on a browser worker thread; an exception it throws is logged and dropped.
void spawn_task(std::function<void()> task);

// Waits until every task started so far has ended (tests).
void wait_for_tasks();

}  // namespace trevanto::browser

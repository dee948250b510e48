// The application's life: start-up, the window "main", the setup steps, the event loop, the exit.
#pragma once

#include <functional>

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::platform {

class Application;

struct RunOptions {
  bool allow_automation = false;  // the test build lets WebDriver drive the window
  // Registers further commands (the test build's own) once the application exists.
  std::function<void(app::Dispatcher&, Application&)> extra_commands;
};

// Never returns: the process ends with the event loop's exit code, or 101 when the start fails.
[[noreturn]] void run(const RunOptions& options = {});

}  // namespace trevanto::platform

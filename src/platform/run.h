// The application's life: start-up, the window "main", the setup steps, the event loop, the exit.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::platform {

class Application;

struct RunOptions {
  bool allow_automation = false;  // the test build lets WebDriver drive the window
  // Registers further commands and states (the test build's own) once the application exists.
  std::function<void(app::Dispatcher&, Application&)> extra_commands;
  std::string browser_proxy;  // "http://host:port" the tabs are sent through; empty: none
};

// When run() began: the process start, as near as the program sees it.
std::chrono::system_clock::time_point run_started_at();

// Never returns: the process ends with the event loop's exit code, or 101 when the start fails.
[[noreturn]] void run(const RunOptions& options = {});

}  // namespace trevanto::platform

// The test build (trevanto-test) only: commands that let the end-to-end tests emit events, read the main
// window's geometry and probe web views that are not app views, and the run options that add them, allow
// WebDriver automation and take the fixture hosts, tile sources, update server and tab proxy from the
// environment. Compiled into trevanto-test alone, never into the platform library the product links.
#pragma once

#include "platform/run.h"

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::platform {

class Application;

RunOptions test_run_options();

void register_test_commands(app::Dispatcher& dispatcher, Application& app);

}  // namespace trevanto::platform

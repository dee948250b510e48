// Commands that exist only in the test build (trevanto-test): they let the end-to-end tests emit events,
// read the main window's geometry and probe web views that are not app views.
#pragma once

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::platform {

class Application;

void register_test_commands(app::Dispatcher& dispatcher, Application& app);

}  // namespace trevanto::platform

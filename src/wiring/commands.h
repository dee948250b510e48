// Registers every command of the application with the dispatcher.
#pragma once

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::wiring {

void register_all_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::wiring

// Registers every command of the application with the dispatcher.
#pragma once

namespace trevanto::app {

class Dispatcher;

void register_all_commands(Dispatcher& dispatcher);

}  // namespace trevanto::app

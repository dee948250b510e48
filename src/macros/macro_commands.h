// Registers the macro commands: run_macro, the macro file commands, inspect_macro_capabilities and
// submit_macro_ui_response.
#pragma once

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::macros {

void register_macro_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::macros

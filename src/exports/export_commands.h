// Registers the export commands with the dispatcher.
#pragma once

#include "app/dispatcher.h"

namespace trevanto::exports {

void register_export_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::exports

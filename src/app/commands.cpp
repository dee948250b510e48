#include "app/commands.h"

#include "app/dispatcher.h"
#include "app/error_log.h"
#include "import/gpx_import.h"

namespace trevanto::app {

void register_all_commands(Dispatcher& dispatcher) {
  register_error_log_commands(dispatcher);
  import::register_import_commands(dispatcher);
}

}  // namespace trevanto::app

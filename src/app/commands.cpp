#include "app/commands.h"

#include "app/dispatcher.h"
#include "app/error_log.h"
#include "db/cache_read_commands.h"

namespace trevanto::app {

void register_all_commands(Dispatcher& dispatcher) {
  register_error_log_commands(dispatcher);
  db::register_cache_read_commands(dispatcher);
}

}  // namespace trevanto::app

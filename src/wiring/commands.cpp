#include "wiring/commands.h"

#include "app/detached_map.h"
#include "app/dispatcher.h"
#include "app/error_log.h"
#include "app/settings_commands.h"
#include "automations/pq_job.h"
#include "browser/browser_commands.h"
#include "browser/labs_import.h"
#include "browser/pgc_job.h"
#include "db/cache_editing.h"
#include "db/cache_read_commands.h"
#include "db/database_files.h"
#include "db/transfer.h"
#include "elevation/elevation_commands.h"
#include "exports/export_commands.h"
#include "import/import_commands.h"
#include "macros/macro_commands.h"
#include "search/search_commands.h"
#include "sites/pq/pq_settings.h"
#include "update/update_check.h"

namespace trevanto::wiring {

void register_all_commands(app::Dispatcher& dispatcher) {
  app::register_error_log_commands(dispatcher);
  app::register_settings_commands(dispatcher);
  app::register_detached_map_commands(dispatcher);
  db::register_database_file_commands(dispatcher);
  db::register_cache_read_commands(dispatcher);
  db::register_cache_edit_commands(dispatcher);
  db::register_transfer_commands(dispatcher);
  exports::register_export_commands(dispatcher);
  import::register_import_commands(dispatcher);
  search::register_search_commands(dispatcher);
  macros::register_macro_commands(dispatcher);
  sites::register_pq_settings_commands(dispatcher);
  update::register_update_commands(dispatcher);
  elevation::register_elevation_commands(dispatcher);
  browser::register_browser_commands(dispatcher);
  browser::register_labs_commands(dispatcher);
  automations::register_pq_job_commands(dispatcher);
  browser::register_pgc_commands(dispatcher);
}

}  // namespace trevanto::wiring

#include "exports/export_commands.h"

#include "exports/gpx_export.h"
#include "exports/page_files.h"

namespace trevanto::exports {

void register_export_commands(app::Dispatcher& dispatcher) {
  register_gpx_export_command(dispatcher);
  register_page_file_commands(dispatcher);
}

}  // namespace trevanto::exports

#include "exports/export_commands.h"

#include "exports/garmin_poi_export.h"
#include "exports/geojson_export.h"
#include "exports/ggz_export.h"
#include "exports/gpx_export.h"
#include "exports/html_tour_export.h"
#include "exports/kml_export.h"
#include "exports/page_files.h"

namespace trevanto::exports {

void register_export_commands(app::Dispatcher& dispatcher) {
  register_gpx_export_command(dispatcher);
  register_geojson_export_command(dispatcher);
  register_garmin_poi_export_command(dispatcher);
  register_kml_export_command(dispatcher);
  register_ggz_export_command(dispatcher);
  register_html_tour_export_command(dispatcher);
  register_page_file_commands(dispatcher);
}

}  // namespace trevanto::exports

// The page's elevation commands: fetch_elevations, cancel_elevation_fetch, download_dem_region,
// get_dem_status and clear_dem_tiles. None of them writes to the error log; the page shows their texts.
#pragma once

#include "app/dispatcher.h"

namespace trevanto::elevation {

void register_elevation_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::elevation

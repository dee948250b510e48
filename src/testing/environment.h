// The test runners' environment: fixture hosts for the outside sites, the elevation tile sources and the
// update server, and the proxy of the browser's tabs, each read from a TREVANTO_* variable. Only
// trevanto-cmd, trevanto-test and the test executables link this; the product reads none of these.
#pragma once

#include <string>

#include "app/app_handle.h"
#include "elevation/tile_download.h"
#include "sites/site_addresses.h"
#include "update/update_check.h"

namespace trevanto::testing {

// The production sites with the base addresses given in TREVANTO_SITE_GEOCACHING (e.g.
// "http://www.gc.test/"), TREVANTO_SITE_LABS and TREVANTO_SITE_PROJECT_GC where they are set and parse
// ("http[s]://host[:port]" with an optional "/").
sites::SiteAddresses sites_from_environment();

// The production tile sources with TREVANTO_DEM_SOURCE_1 and TREVANTO_DEM_SOURCE_2 put in where set.
elevation::DemSources dem_sources_from_environment();

// The built-in update server with TREVANTO_UPDATE_BASE_URL and TREVANTO_UPDATE_CA_FILE put in where set.
update::UpdateServer update_server_from_environment();

// TREVANTO_BROWSER_PROXY ("http://127.0.0.1:PORT"), or empty.
std::string browser_proxy_from_environment();

// Registers the sites and the tile sources of the environment in the app's states (before the setup steps,
// which keep them) and makes its update server the one the commands use.
void use_test_environment(app::AppHandle& app);

}  // namespace trevanto::testing

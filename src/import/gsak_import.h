// GSAK database import: reads a GSAK file whole, then writes its caches and waypoints into the active
// database through the import writer and refreshes the description index.
#pragma once

#include <string>

#include "import/import_summary.h"

namespace trevanto::app {
class AppHandle;
}

namespace trevanto::import {

// Throws trevanto::Error with the reader's, the writer's or the index's text.
ImportSummary run_gsak_import(app::AppHandle& app, const std::string& path);

}  // namespace trevanto::import

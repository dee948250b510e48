// The GPX file import: GPX files and ZIP archives of them into the active database, one file at a time
// (its caches in one transaction, its waypoints in a second), then the description index and the count.
#pragma once

#include "app/app_handle.h"
#include "import/import_summary.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::import {

struct GpxImportArgs {
  std::vector<std::string> paths;
  bool from_browser = false;
  std::optional<std::int64_t> page_favorite_points;
  std::optional<std::string> page_favorite_gc_code;
};

struct ImportFileEntry {
  std::filesystem::path path;
  std::string label;  // shown in progress events
  bool is_waypoint_file = false;
};

// Main files before waypoint files, keeping the given order within each group.
void sort_import_files(std::vector<ImportFileEntry>& entries);

// The worker of import_gpx_files. Throws trevanto::Error when the run ends with an error.
ImportSummary run_gpx_import(app::AppHandle& app, const GpxImportArgs& args);

// import_gpx_files.
void register_import_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::import

// The GPX file import: GPX files and ZIP archives of them into the active database, one file at a time
// (its caches in one transaction, its waypoints in a second), then the description index and the count.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/managed_states.h"
#include "import/import_summary.h"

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

// Copies of the active browser tab's scraped snapshots (under the tab-list lock); nothing without one.
std::optional<app::PageFavoriteSnapshot> scraped_favorite_for_active_tab(app::BrowserState& browser);
std::optional<app::PagePersonalNoteSnapshot> scraped_note_for_active_tab(app::BrowserState& browser);

// Every file is read on a thread of its own while its caches are written (in the file's one transaction,
// rolled back when the file turns out not to be acceptable), so that reading and writing overlap. Writing
// starts once more than `write_after_bytes` of the file have been read; the largest value writes a file only
// after it has been read whole. A single-cache browser download is always read whole first.
inline constexpr std::uint64_t kWriteWhileReading = 0;
inline constexpr std::uint64_t kWriteAfterReading = ~std::uint64_t{0};

// The worker of import_gpx_files. Throws trevanto::Error when the run ends with an error.
ImportSummary run_gpx_import(app::AppHandle& app, const GpxImportArgs& args,
                             std::uint64_t write_after_bytes = kWriteWhileReading);

}  // namespace trevanto::import

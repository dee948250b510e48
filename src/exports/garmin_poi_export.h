// The Garmin POI CSV export: one line per cache and child waypoint with longitude, latitude, a quoted
// name and a quoted comment, no header, CR LF line ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "app/dispatcher.h"
#include "db/full_caches.h"
#include "exports/export_frame.h"

namespace trevanto::exports {

// Double quotes become apostrophes, NUL characters are dropped, runs of Unicode white space (line breaks
// included) become one blank, and white space at both ends disappears.
std::string clean_csv_text(std::string_view text);

struct PoiCsvDocument {
  std::string text;
  std::uint64_t waypoints = 0;
};

// Each cache's line followed by the lines of its child waypoints.
PoiCsvDocument build_garmin_poi_csv(const std::vector<db::FullCacheRecord>& caches);

// The work of export_garmin_poi_csv_file; throws Error with the German text.
ExportResult write_garmin_poi_csv(app::AppHandle& app, const std::filesystem::path& path,
                                  const std::vector<std::string>& gc_codes);

void register_garmin_poi_export_command(app::Dispatcher& dispatcher);

}  // namespace trevanto::exports

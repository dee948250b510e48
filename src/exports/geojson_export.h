// The GeoJSON export: the chosen caches and their child waypoints as one FeatureCollection of points,
// members in byte order of their keys, pretty-printed with LF line ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/dispatcher.h"
#include "db/full_caches.h"
#include "exports/export_frame.h"

namespace trevanto::exports {

struct GeoJsonDocument {
  std::string text;
  std::uint64_t waypoints = 0;
};

// Every cache as a feature, each followed by its child waypoints. A feature without a finite position
// has a null geometry.
GeoJsonDocument build_geojson_collection(const std::vector<db::FullCacheRecord>& caches);

// The work of export_geojson_file, written into the file a slice of caches at a time (the same text as
// build_geojson_collection gives); throws Error with the German text.
ExportResult write_geojson_export(app::AppHandle& app, const std::filesystem::path& path,
                                  const std::vector<std::string>& gc_codes);

void register_geojson_export_command(app::Dispatcher& dispatcher);

}  // namespace trevanto::exports

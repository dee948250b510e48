// The KML 2.2 document writer: twelve icon styles, one folder per cache type with an HTML balloon per
// cache, and one folder with the child waypoints; labels in German or English, CR LF line ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/full_caches.h"

namespace trevanto::exports {

struct KmlLabels {
  std::string_view type;
  std::string_view size;
  std::string_view coordinates;
  std::string_view placed_by;
  std::string_view found_date;
  std::string_view note;
  std::string_view user_data;
  std::string_view hint;
  std::string_view open_listing;
  std::string_view archived;
  std::string_view disabled;
  std::string_view found;
  std::string_view active;
  std::string_view waypoint_folder;
};

const KmlLabels& kml_labels(bool german);

// "style_archived", "style_found", the type's style or "style_other".
std::string_view kml_style_id(const db::CacheRecord& cache);

// The balloons' HTML before CDATA protection.
std::string build_kml_cache_balloon(const db::CacheRecord& cache, const KmlLabels& labels);
std::string build_kml_waypoint_balloon(const db::WaypointRecord& waypoint, const KmlLabels& labels);

struct KmlDocument {
  std::string text;
  std::uint64_t waypoints = 0;
};

KmlDocument build_kml_document(const std::vector<db::FullCacheRecord>& caches, std::string_view doc_name,
                               bool german);

}  // namespace trevanto::exports

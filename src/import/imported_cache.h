// Imported-cache records: the plain values that the GPX and GSAK readers fill and the import writer stores.
// Field names are the column names of caches, cache_attributes, cache_logs and waypoints.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trevanto::import {

struct ImportedAttribute {
  std::int64_t attribute_id = 0;
  bool inc = true;
  std::string name;
};

struct ImportedLog {
  std::string log_id;  // never empty
  std::string gc_code;
  std::string log_date;  // empty when the source has none
  std::string log_type = "Write note";
  std::string finder = "Unknown";
  std::optional<std::string> finder_id;
  std::string text;
  bool encoded = false;
  std::optional<double> log_lat;
  std::optional<double> log_lon;
};

// One cache; the fields stand in the order of the upsert's parameters ?1 to ?39.
struct ImportedCache {
  std::string gc_code;  // never empty
  std::optional<std::string> cache_id;
  std::string name;
  std::string cache_type = "Unknown";
  std::string container = "Not chosen";
  std::optional<double> difficulty;
  std::optional<double> terrain;
  std::optional<std::int64_t> favorite_points;  // absent keeps the stored value
  double lat = 0;
  double lon = 0;
  std::optional<std::string> placed_by;
  std::optional<std::string> owner;
  std::optional<std::string> owner_id;
  std::optional<std::string> placed_date;
  std::optional<std::string> country;
  std::optional<std::string> state;
  bool available = true;
  bool archived = false;
  bool found = false;
  std::optional<std::string> short_description;
  bool short_description_html = false;
  std::optional<std::string> long_description;
  bool long_description_html = false;
  std::optional<std::string> encoded_hints;
  std::optional<std::string> url;
  std::optional<std::string> gpx_desc;
  std::optional<std::string> sym;
  std::optional<std::string> user_data_1;  // absent keeps the stored value (also 2 to 4)
  std::optional<std::string> user_data_2;
  std::optional<std::string> user_data_3;
  std::optional<std::string> user_data_4;
  bool has_corrected_coords = false;  // raises a stored mark, never lowers it
  std::optional<double> orig_lat;
  std::optional<double> orig_lon;
  std::optional<std::string> found_date;
  std::optional<double> elevation;            // finite, -500..9000
  std::optional<std::int64_t> found_log_id;   // > 0
  std::optional<bool> user_flag;              // absent keeps the stored mark
  std::optional<std::string> personal_note;   // blank keeps the stored note
  std::vector<ImportedAttribute> attributes;  // non-empty replaces the stored ones
  std::vector<ImportedLog> logs;
};

struct ImportedWaypoint {
  std::string code;            // never empty
  std::string parent_gc_code;  // upper-cased (ASCII)
  std::string prefix;
  std::string name;
  std::string waypoint_type = "Waypoint";
  double lat = 0;
  double lon = 0;
  std::optional<std::string> comment;
  std::optional<std::string> url;
};

// One import source read whole: a GPX file or a GSAK database.
struct GpxDocument {
  std::vector<ImportedCache> caches;
  std::vector<ImportedWaypoint> waypoints;
  std::uint64_t skipped = 0;  // source entries that gave neither a cache nor a waypoint
};

// The outcome of reading one `wpt` element.
struct GpxSkipped {};
using GpxEntry = std::variant<std::unique_ptr<ImportedCache>, ImportedWaypoint, GpxSkipped>;

}  // namespace trevanto::import

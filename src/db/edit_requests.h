// The request records with which the page edits caches and waypoints (UpdateGeocache with its
// UpdateCacheAttribute list, BulkUpdateCachesRequest, SaveWaypointRequest), read from their JSON form:
// an object (keys in any order, unknown keys ignored, repeated keys refused) or an array of the values
// in declaration order. The readers check types only; the commands clean the values up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/strict_json.h"

namespace trevanto::app {
struct Call;
}

namespace trevanto::db {

struct UpdateCacheAttribute {
  std::int64_t attribute_id = 0;
  bool inc = true;
  std::string name;
};

struct UpdateGeocache {
  std::string gc_code;
  std::string name;
  std::string cache_type;
  std::string container;
  std::optional<double> difficulty;
  std::optional<double> terrain;
  std::optional<std::int64_t> favorite_points;
  double lat = 0;
  double lon = 0;
  std::optional<double> elevation;
  bool has_corrected_coords = false;
  std::optional<std::string> owner;
  std::optional<std::string> placed_date;
  std::optional<std::string> country;
  std::optional<std::string> state;
  bool available = true;
  bool archived = false;
  bool found = false;
  bool user_flag = false;
  std::optional<std::string> found_date;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::optional<std::string> encoded_hints;
  std::optional<std::string> url;
  std::optional<std::string> user_data_1;
  std::optional<std::string> user_data_2;
  std::optional<std::string> user_data_3;
  std::optional<std::string> user_data_4;
  std::optional<std::string> personal_note;
  std::optional<std::vector<UpdateCacheAttribute>> attributes;
};

struct BulkUpdateCachesRequest {
  std::vector<std::string> gc_codes;
  bool set_user_data_1 = false;
  std::optional<std::string> user_data_1;
  bool set_user_data_2 = false;
  std::optional<std::string> user_data_2;
  bool set_user_data_3 = false;
  std::optional<std::string> user_data_3;
  bool set_user_data_4 = false;
  std::optional<std::string> user_data_4;
  bool set_found = false;
  bool found = false;
  bool set_found_date = false;
  std::optional<std::string> found_date;
  bool set_status = false;
  bool available = false;
  bool archived = false;
  bool set_user_flag = false;
  bool user_flag = false;
};

struct SaveWaypointRequest {
  std::optional<std::string> original_code;
  std::string code;
  std::string parent_gc_code;
  std::string prefix;
  std::string name;
  std::string waypoint_type;
  double lat = 0;
  double lon = 0;
  std::optional<std::string> comment;
  std::optional<std::string> url;
};

// Each reader returns false with the reader's message ("missing field `name`", "duplicate field `name`",
// "invalid type: …, expected …", "invalid value: …", "invalid length …") in `error`.
bool deserialize_update_geocache(const util::JsonNode& node, UpdateGeocache& out, std::string& error);
bool deserialize_update_cache_attribute(const util::JsonNode& node, UpdateCacheAttribute& out,
                                        std::string& error);
bool deserialize_bulk_update_request(const util::JsonNode& node, BulkUpdateCachesRequest& out,
                                     std::string& error);
bool deserialize_save_waypoint_request(const util::JsonNode& node, SaveWaypointRequest& out,
                                       std::string& error);

// The argument `key` of a call as the page sent it (repeated keys kept), read by `reader`; a failure is
// the invalid-arguments error naming the key and the command.
UpdateGeocache read_update_geocache_arg(const app::Call& call, const char* key = "data");
BulkUpdateCachesRequest read_bulk_update_arg(const app::Call& call, const char* key = "request");
SaveWaypointRequest read_save_waypoint_arg(const app::Call& call, const char* key = "data");

}  // namespace trevanto::db

// Small record builders for the writer tests of the exports.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/full_caches.h"

namespace trevanto::testing {

inline db::FullCacheRecord make_cache(std::string code, std::string name, std::string type, double lat,
                                      double lon) {
  db::FullCacheRecord f;
  f.cache.gc_code = std::move(code);
  f.cache.name = std::move(name);
  f.cache.cache_type = std::move(type);
  f.cache.lat = lat;
  f.cache.lon = lon;
  return f;
}

inline db::WaypointRecord make_waypoint(std::string code, std::string parent, std::string name,
                                        std::string type, double lat, double lon,
                                        std::optional<std::string> comment = std::nullopt) {
  db::WaypointRecord w;
  w.code = std::move(code);
  w.parent_gc_code = std::move(parent);
  w.name = std::move(name);
  w.waypoint_type = std::move(type);
  w.lat = lat;
  w.lon = lon;
  w.comment = std::move(comment);
  return w;
}

}  // namespace trevanto::testing

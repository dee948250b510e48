// The GPX 1.0 writer with the Groundspeak cache extension 1/0/1 and the GSAK extension 1/6: appenders
// that add the prologue, one cache or one child waypoint to a growing buffer, and the two builders of
// whole documents. Byte-exact: fixed indents, CR LF line ends, the same input always gives the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/full_caches.h"

namespace trevanto::exports {

// Appends the prologue up to `keywords` and, when both least values are finite, the `bounds` line.
void write_gpx_header(std::string& out, std::string_view name, double min_lat, double max_lat, double min_lon,
                      double max_lon);

// Appends one cache `wpt` with its attributes and logs; returns the number of logs written.
std::uint64_t write_gpx_cache(std::string& out, const db::FullCacheRecord& cache);

// Appends one child-waypoint `wpt`.
void write_gpx_waypoint(std::string& out, const db::WaypointRecord& waypoint);

// Appends the closing line of a document.
void write_gpx_footer(std::string& out);

struct GpxDocument {
  std::string text;
  std::uint64_t waypoints = 0;
  std::uint64_t logs = 0;
};

// "Trevanto Export": every cache, then (with `inline_waypoints`) every child waypoint.
GpxDocument build_gpx_document(const std::vector<db::FullCacheRecord>& caches, bool inline_waypoints);

// The same document handed to `sink` as it is built, in pieces of at least `piece_bytes` (but the last);
// answers the counts with an empty text.
GpxDocument stream_gpx_document(const std::vector<db::FullCacheRecord>& caches, bool inline_waypoints,
                                std::size_t piece_bytes, const std::function<void(std::string_view)>& sink);

// "Trevanto Waypoints Export": the child waypoints alone; nothing when the caches have none.
std::optional<GpxDocument> build_gpx_waypoints_document(const std::vector<db::FullCacheRecord>& caches);

}  // namespace trevanto::exports

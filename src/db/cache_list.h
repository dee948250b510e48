// The whole cache list of the active database as one JSON array of cache records (get_caches).
// Four ordered passes (caches, waypoint counts, logs, attributes) are merged by GC code while the
// answer is written straight into one text, so no per-cache record outlives its row.
#pragma once

#include <cstdint>
#include <string>

#include "app/app_state.h"

namespace trevanto::db {

struct CacheListStats {
  std::uint64_t written = 0;
  std::uint64_t skipped = 0;  // cache rows that could not be read (logged under kCacheListLogTag)
};

inline constexpr const char* kCacheListLogTag = "cache.list";

// Writes the JSON array of every cache, ordered by gc_code byte order, into `out` (replacing it).
// "[]" without an open database. Large lists are read in up to `max_slices` parallel slices
// (0: as many as useful), each on a read-only connection of its own. Throws Error with the German text
// when a pass cannot run.
CacheListStats write_cache_list_json(app::AppRecord& record, std::string& out, std::size_t max_slices = 0);

}  // namespace trevanto::db

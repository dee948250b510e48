// Loading caches with all their attributes, logs and waypoints for the exports, with progress events.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "db/cache_record.h"
#include "db/progress.h"

namespace trevanto::db {

struct FullCacheRecord {
  CacheRecord cache;
  std::vector<CacheAttributeRecord> attributes;  // set ones first, each group by name
  std::vector<CacheLogRecord> logs;              // newest first
  std::vector<WaypointRecord> waypoints;         // by code
};

// What an export needs beyond the cache rows' other fields, attributes, waypoints and the logs' other fields.
// Left out, the texts are empty: the log text, the long description (absent).
struct FullCacheParts {
  bool log_texts = true;
  bool long_descriptions = true;
};

// Loads the caches of `gc_codes` in their order (codes as given; duplicates load twice) under the
// AppState mutex, reporting stage "loading" 0/N and i/N after each code. A code that cannot be loaded
// is skipped; a failing attribute, log or waypoint read throws Error with the loader's text.
std::vector<FullCacheRecord> load_full_caches(app::AppHandle& app, const std::vector<std::string>& gc_codes,
                                              ProgressReporter& reporter, std::string_view label,
                                              FullCacheParts parts = {});

// The codes first..end-1 of `gc_codes` loaded as load_full_caches loads them, under the mutex for this
// part alone; the "loading" events count over the whole list (first/N at the start, end/N at the end).
// For writers that take a long list part by part and hold one part's records at a time.
std::vector<FullCacheRecord> load_full_caches_range(app::AppHandle& app,
                                                    const std::vector<std::string>& gc_codes,
                                                    std::size_t first, std::size_t end,
                                                    ProgressReporter& reporter, std::string_view label,
                                                    FullCacheParts parts = {});

}  // namespace trevanto::db

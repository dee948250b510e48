// The elevation fetch: fills caches.elevation of the requested caches from the local tiles, downloading
// missing tiles on request, tile by tile, with progress events and a cancel flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "elevation/tile_download.h"
#include "util/json.h"

namespace trevanto::elevation {

struct FetchElevationsRequest {
  std::vector<std::string> gc_codes;
  bool overwrite = false;
  bool auto_download_tiles = true;
};

struct FetchElevationsResult {
  std::uint64_t total_requested = 0;
  std::uint64_t queried = 0;
  std::uint64_t updated = 0;
  std::uint64_t skipped_existing = 0;
  std::uint64_t skipped_invalid = 0;
  std::uint64_t missing_tiles = 0;
  std::uint64_t downloaded_tiles = 0;
  std::uint64_t failed = 0;
  bool cancelled = false;
};

// The payload of "elevation-fetch-progress".
struct ElevationFetchProgress {
  const char* stage = "calculating";  // or "downloading"
  std::optional<std::string> tile_name;
  std::uint64_t processed = 0;
  std::uint64_t total = 0;
  std::uint64_t updated = 0;
  std::uint64_t failed = 0;
};

inline constexpr const char* kProgressEvent = "elevation-fetch-progress";

OrderedJson to_json(const FetchElevationsResult& result);
OrderedJson to_json(const ElevationFetchProgress& progress);

// What a run needs: the application state, the shared cancel flag, the tile sources and the event sender.
struct ElevationRun {
  app::AppState& state;
  std::atomic<bool>& cancel;
  const DemSources& sources;
  std::function<void(const ElevationFetchProgress&)> progress;
  // Called around each hold of the AppState mutex (the benchmark measures the lock time); may be empty.
  std::function<void(bool locked)> lock_observer = {};
};

// Throws trevanto::Error with the German text.
FetchElevationsResult fetch_elevations(ElevationRun& run, const FetchElevationsRequest& request);

// Usable coordinates: finite, within range, and not the point 0°, 0°.
bool has_elevation_coords(double lat, double lon);

}  // namespace trevanto::elevation

// Elevation regions and the tile status: four fixed regions whose tiles can be downloaded ahead of a fetch,
// what the tile folder holds, and its clearing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "elevation/elevation_fetch.h"
#include "elevation/tiles.h"
#include "util/json.h"

namespace trevanto::elevation {

// The region ids in status order.
inline constexpr const char* kRegionIds[] = {"de", "dach", "benelux", "alps"};

// The tiles of a region in key order, or none for an unknown id (ids compare exactly).
std::optional<std::vector<TileKey>> region_tile_list(std::string_view id);

struct DemRegionDownloadResult {
  std::string region_id;
  std::uint64_t total_tiles = 0;
  std::uint64_t already_cached = 0;
  std::uint64_t downloaded = 0;
  std::uint64_t failed = 0;
  bool cancelled = false;
};
OrderedJson to_json(const DemRegionDownloadResult& result);

// Downloads the region's missing tiles one after another. Throws trevanto::Error.
DemRegionDownloadResult download_dem_region(ElevationRun& run, const std::string& region_id);

// The tile status as the page reads it (DemStatus), for the tile names the page needs next.
OrderedJson dem_status_task(const std::filesystem::path& dir, const std::vector<std::string>& needed_tiles);

}  // namespace trevanto::elevation

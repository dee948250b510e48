#include "elevation/regions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::elevation {

namespace fs = std::filesystem;

namespace {

struct Block {
  int lat_from, lat_to, lon_from, lon_to;
};

std::vector<TileKey> build(std::initializer_list<Block> blocks) {
  std::vector<TileKey> keys;
  for (const Block& b : blocks)
    for (int lat = b.lat_from; lat <= b.lat_to; ++lat)
      for (int lon = b.lon_from; lon <= b.lon_to; ++lon) keys.push_back({lat, lon});
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

void ascii_transform(std::string& text, bool upper) {
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace

std::optional<std::vector<TileKey>> region_tile_list(std::string_view id) {
  if (id == "benelux")
    return build({{49, 53, 3, 6}, {50, 50, 2, 2}, {51, 51, 2, 2}, {52, 52, 7, 7}, {53, 53, 7, 7}});
  if (id == "de")
    return build({{47, 53, 6, 14},
                  {54, 54, 8, 13},
                  {50, 50, 5, 5},
                  {51, 51, 5, 5},
                  {47, 47, 15, 15},
                  {48, 48, 15, 15},
                  {51, 51, 15, 15}});
  if (id == "dach")
    return build({{47, 53, 6, 14},
                  {54, 54, 8, 13},
                  {50, 50, 5, 5},
                  {51, 51, 5, 5},
                  {45, 45, 5, 10},
                  {46, 46, 5, 16},
                  {47, 48, 11, 16},
                  {47, 47, 17, 17},
                  {48, 48, 17, 17},
                  {49, 49, 15, 15},
                  {51, 51, 15, 15}});
  if (id == "alps") return build({{45, 47, 5, 16}, {44, 44, 5, 11}, {48, 48, 10, 16}});
  return std::nullopt;
}

OrderedJson to_json(const DemRegionDownloadResult& r) {
  OrderedJson out = OrderedJson::object();
  out["regionId"] = r.region_id;
  out["totalTiles"] = r.total_tiles;
  out["alreadyCached"] = r.already_cached;
  out["downloaded"] = r.downloaded;
  out["failed"] = r.failed;
  out["cancelled"] = r.cancelled;
  return out;
}

DemRegionDownloadResult download_dem_region(ElevationRun& run, const std::string& region_id) {
  std::optional<std::vector<TileKey>> tiles = region_tile_list(region_id);
  if (!tiles) fail("Unbekannte DEM-Region '{}'.", region_id);
  run.cancel.exchange(false);
  const fs::path dir = tiles_dir(run.state.data_dir);

  DemRegionDownloadResult result;
  result.region_id = region_id;
  result.total_tiles = tiles->size();
  std::vector<TileKey> missing;
  for (TileKey key : *tiles) {
    if (find_local_tile(dir, key))
      ++result.already_cached;
    else
      missing.push_back(key);
  }
  auto emit = [&](std::optional<std::string> tile, std::uint64_t processed) {
    if (!run.progress) return;
    try {
      run.progress(
          {"downloading", std::move(tile), processed, result.total_tiles, result.downloaded, result.failed});
    } catch (...) {
    }
  };
  emit(std::nullopt, result.already_cached);
  if (missing.empty()) return result;

  TileHttpClient client(run.sources.timeout, &run.cancel);
  std::optional<std::string> first_error;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (run.cancel.load()) {
      result.cancelled = true;
      break;
    }
    emit(tile_name(missing[i]), result.already_cached + i);
    TileFetch fetched = download_dem_tile(client, run.sources, dir, missing[i]);
    if (fetched.kind == TileFetch::Kind::Stored) {
      ++result.downloaded;
    } else if (fetched.kind == TileFetch::Kind::Failed) {
      ++result.failed;
      if (!first_error) first_error = std::move(fetched.error);
    }
  }
  emit(std::nullopt, result.downloaded + result.already_cached + result.failed);
  if (result.downloaded == 0 && result.failed > 0 && !result.cancelled) throw Error(*first_error);
  return result;
}

OrderedJson dem_status_task(const fs::path& dir, const std::vector<std::string>& needed_tiles) {
  std::set<std::string> cached;
  std::uint64_t size_bytes = 0;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (!ec) {
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::path& path = it->path();
      std::error_code status_ec;
      if (!fs::is_regular_file(fs::status(path, status_ec))) continue;
      std::string name = util::sanitize_utf8(path.filename().native());
      std::string lower = name;
      ascii_transform(lower, false);
      std::string tile;
      if (lower.ends_with(".hgt.gz"))
        tile = name.substr(0, name.size() - 7);
      else if (lower.ends_with(".hgt"))
        tile = name.substr(0, name.size() - 4);
      else
        continue;
      ascii_transform(tile, true);
      cached.insert(std::move(tile));
      struct stat st;
      if (::lstat(path.c_str(), &st) == 0) size_bytes += static_cast<std::uint64_t>(st.st_size);
    }
  }
  std::set<std::string> needed;
  for (std::string name : needed_tiles) {
    if (name.empty()) continue;
    ascii_transform(name, true);
    needed.insert(std::move(name));
  }
  std::uint64_t needed_cached = 0;
  for (const std::string& name : needed) needed_cached += cached.contains(name) ? 1 : 0;

  OrderedJson regions = OrderedJson::array();
  for (const char* id : kRegionIds) {
    std::vector<TileKey> tiles = *region_tile_list(id);
    std::uint64_t have = 0;
    for (TileKey key : tiles) have += cached.contains(tile_name(key)) ? 1 : 0;
    OrderedJson region = OrderedJson::object();
    region["id"] = id;
    region["tileCount"] = tiles.size();
    region["cachedCount"] = have;
    region["estMb"] = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(0.4 * tiles.size())));
    regions.push_back(std::move(region));
  }

  OrderedJson out = OrderedJson::object();
  out["tilesDir"] = util::sanitize_utf8(dir.native());
  out["cachedTileCount"] = cached.size();
  out["cachedSizeBytes"] = size_bytes;
  out["neededTilesTotal"] = needed.size();
  out["neededTilesCached"] = needed_cached;
  out["neededTilesMissing"] = needed.size() - needed_cached;
  out["regions"] = std::move(regions);
  return out;
}

}  // namespace trevanto::elevation

#include "elevation/regions.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "elevation/elevation_harness.h"

namespace trevanto::elevation {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ElevationHarness;
using testing::write_file;

std::string ev(const char* tile, int processed, int total, int updated, int failed) {
  return fmt::format(
      R"({{"stage":"downloading","tileName":{},"processed":{},"total":{},"updated":{},"failed":{}}})",
      tile ? fmt::format("\"{}\"", tile) : "null", processed, total, updated, failed);
}

TEST(Regions, TileListsOfTheFourRegions) {
  const std::pair<const char*, std::size_t> sizes[] = {
      {"de", 74}, {"dach", 97}, {"benelux", 24}, {"alps", 50}};
  for (auto [id, size] : sizes) {
    auto tiles = region_tile_list(id);
    ASSERT_TRUE(tiles) << id;
    EXPECT_EQ(tiles->size(), size) << id;
    EXPECT_TRUE(std::is_sorted(tiles->begin(), tiles->end())) << id;
    EXPECT_EQ(std::adjacent_find(tiles->begin(), tiles->end()), tiles->end()) << id;
  }
  auto benelux = *region_tile_list("benelux");
  EXPECT_EQ(tile_name(benelux.front()), "N49E003");
  EXPECT_EQ(tile_name(benelux.back()), "N53E007");
  auto de = *region_tile_list("de");
  auto dach = *region_tile_list("dach");
  EXPECT_TRUE(std::includes(dach.begin(), dach.end(), de.begin(), de.end()));
  for (const char* id : {"DE", "Benelux", "", "de "}) EXPECT_FALSE(region_tile_list(id)) << id;
}

TEST(Regions, UnknownIdsKeepTheirSpelling) {
  ElevationHarness h(false);
  for (const char* id : {"DE", "Benelux", ""}) {
    auto outcome = h.call("download_dem_region", Json{{"regionId", id}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, fmt::format("Unbekannte DEM-Region '{}'.", id));
  }
  EXPECT_TRUE(h.progress().empty());
}

TEST(Regions, AllPresentRegionSendsOneEventAndNoRequest) {
  ElevationHarness h(false);
  const std::vector<TileKey> benelux = *region_tile_list("benelux");
  for (TileKey key : benelux) write_file(h.tiles() / (tile_name(key) + ".hgt.gz"), "x");
  EXPECT_EQ(
      h.ok("download_dem_region", Json{{"regionId", "benelux"}}).dump(),
      R"({"regionId":"benelux","totalTiles":24,"alreadyCached":24,"downloaded":0,"failed":0,"cancelled":false})");
  EXPECT_EQ(h.progress(), std::vector<std::string>{ev(nullptr, 24, 24, 0, 0)});
  EXPECT_TRUE(h.source_1.requests().empty());
  EXPECT_TRUE(h.source_2.requests().empty());
}

// Benelux with every tile present but N49E003, N49E004 and N49E005.
void leave_three_missing(ElevationHarness& h) {
  const std::vector<TileKey> benelux = *region_tile_list("benelux");
  for (TileKey key : benelux)
    if (!(key.lat == 49 && key.lon <= 5)) write_file(h.tiles() / (tile_name(key) + ".hgt"), "x");
}

TEST(Regions, DownloadCountsEachOutcome) {
  ElevationHarness h(false);
  leave_three_missing(h);
  h.source_1.route(ElevationHarness::path_1("N49E003"), {200, h.gzip_tile()});
  h.source_2.route(ElevationHarness::path_2("N49E004"), {500, "x"});
  // N49E005: 404 at both sources, counted nowhere.
  EXPECT_EQ(
      h.ok("download_dem_region", Json{{"regionId", "benelux"}}).dump(),
      R"({"regionId":"benelux","totalTiles":24,"alreadyCached":21,"downloaded":1,"failed":1,"cancelled":false})");
  EXPECT_EQ(h.progress(), (std::vector<std::string>{ev(nullptr, 21, 24, 0, 0), ev("N49E003", 21, 24, 0, 0),
                                                    ev("N49E004", 22, 24, 1, 0), ev("N49E005", 23, 24, 1, 1),
                                                    ev(nullptr, 23, 24, 1, 1)}));
  EXPECT_TRUE(fs::exists(h.tiles() / "N49E003.hgt.gz"));
}

TEST(Regions, EveryDownloadFailingAnswersTheFirstError) {
  ElevationHarness h(false);
  leave_three_missing(h);
  for (const char* name : {"N49E003", "N49E004", "N49E005"}) {
    h.source_2.route(ElevationHarness::path_2(name), {502, "x"});
  }
  h.source_2.route(ElevationHarness::path_2("N49E003"), {500, "x"});
  auto outcome = h.call("download_dem_region", Json{{"regionId", "benelux"}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "Kachel N49E003 konnte nicht geladen werden (HTTP 500)");
  EXPECT_EQ(h.progress().back(), ev(nullptr, 24, 24, 0, 3));
}

TEST(Regions, CancelAnswersTheCountsSoFar) {
  ElevationHarness h(false, 30'000ms);
  leave_three_missing(h);
  h.source_2.route(ElevationHarness::path_2("N49E003"), {500, "x"});
  h.source_1.route(ElevationHarness::path_1("N49E004"), {.stall = true});
  auto run = std::async(std::launch::async, [&] {
    return h.call("download_dem_region", Json{{"regionId", "benelux"}});
  });
  while (h.source_1.paths().size() < 2) std::this_thread::sleep_for(10ms);
  h.call("cancel_elevation_fetch", Json::object());
  auto outcome = run.get();
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(
      outcome.text,
      R"({"regionId":"benelux","totalTiles":24,"alreadyCached":21,"downloaded":0,"failed":2,"cancelled":true})");
  EXPECT_EQ(h.progress().back(), ev(nullptr, 23, 24, 0, 2));
}

TEST(DemStatus, EmptyOrMissingFolder) {
  ElevationHarness h(false);
  auto status = h.ok("get_dem_status", Json{{"neededTiles", {"N47E008"}}});
  EXPECT_EQ(status.dump(),
            fmt::format(R"({{"tilesDir":"{}","cachedTileCount":0,"cachedSizeBytes":0,"neededTilesTotal":1,)"
                        R"("neededTilesCached":0,"neededTilesMissing":1,"regions":[)"
                        R"({{"id":"de","tileCount":74,"cachedCount":0,"estMb":30}},)"
                        R"({{"id":"dach","tileCount":97,"cachedCount":0,"estMb":39}},)"
                        R"({{"id":"benelux","tileCount":24,"cachedCount":0,"estMb":10}},)"
                        R"({{"id":"alps","tileCount":50,"cachedCount":0,"estMb":20}}]}})",
                        h.tiles().string()));
  EXPECT_EQ(h.call("clear_dem_tiles", Json::object()).text, "0");
}

TEST(DemStatus, CountsTileNamesOnceAndIgnoresTemporaryFiles) {
  ElevationHarness h(false);
  write_file(h.tiles() / "n47e008.HGT.GZ", "12345");
  write_file(h.tiles() / "N47E008.hgt", "123");
  write_file(h.tiles() / "N49E003.hgt.gz", "1");
  write_file(h.tiles() / "N47E009.hgt.gz.tmp", "1234567");
  write_file(h.tiles() / "readme.txt", "1234567");
  fs::create_directories(h.tiles() / "N48E008.hgt");
  auto status = h.ok("get_dem_status", Json{{"neededTiles", {"n47e008", "N47E008", "", "N48E008"}}});
  EXPECT_EQ(status["cachedTileCount"], 2);
  EXPECT_EQ(status["cachedSizeBytes"], 9);
  EXPECT_EQ(status["neededTilesTotal"], 2);
  EXPECT_EQ(status["neededTilesCached"], 1);
  EXPECT_EQ(status["neededTilesMissing"], 1);
  EXPECT_EQ(status["regions"][0]["cachedCount"], 1);  // de has N47E008
  EXPECT_EQ(status["regions"][2]["cachedCount"], 1);  // benelux has N49E003
}

TEST(DemStatus, ClearingRemovesTileFilesOnly) {
  ElevationHarness h(false);
  h.put_tile("N47E008");
  write_file(h.tiles() / "N48E008.hgt", "x");
  write_file(h.tiles() / "N49E008.hgt.gz.0123.tmp", "x");
  write_file(h.tiles() / "readme.txt", "x");
  EXPECT_EQ(h.call("clear_dem_tiles", Json::object()).text, "3");
  EXPECT_TRUE(fs::exists(h.tiles() / "readme.txt"));
  EXPECT_EQ(h.ok("get_dem_status", Json{{"neededTiles", Json::array()}})["cachedTileCount"], 0);
}

}  // namespace
}  // namespace trevanto::elevation

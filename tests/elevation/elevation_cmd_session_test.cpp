// The elevation commands in the headless runner, with the tile sources taken from the environment.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "elevation/tile_maker.h"
#include "support/cmd_session.h"
#include "support/http_fixture.h"

namespace trevanto::elevation {
namespace {

TEST(ElevationCmd, FetchDownloadsFromTheSourcesOfTheEnvironment) {
  testing::HttpFixture one, two;
  one.route("/TRVN/dem/N47/N47E008.hgt.gz",
            {200, testing::gzip_bytes(testing::make_hgt(1201, testing::column_height), 1)});
  testing::CmdSession s({},
                        {{"TREVANTO_DEM_SOURCE_1", one.base()}, {"TREVANTO_DEM_SOURCE_2", two.base() + "/"}});
  auto created = s.call("create_database", {{"name", "Tour"}});
  ASSERT_TRUE(created.ok) << created.error();
  std::string path = created.value["activePath"];
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO caches (gc_code, name, lat, lon, imported_at) VALUES "
                         "('GC1', 'a', 47.5, 8.046875, '2024'), ('GC2', 'b', 48.5, 8.5, '2024')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);

  auto answer = s.call("fetch_elevations", {{"request", {{"gcCodes", {"GC1", "GC2"}}}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value.dump(),
            R"({"cancelled":false,"downloadedTiles":1,"failed":1,"missingTiles":1,"queried":2,)"
            R"("skippedExisting":0,"skippedInvalid":0,"totalRequested":2,"updated":1})");
  ASSERT_EQ(answer.events.size(), 5u);
  EXPECT_EQ(answer.events[1]["payload"].dump(),
            R"({"failed":0,"processed":0,"stage":"downloading","tileName":"N47E008","total":2,"updated":0})");
  EXPECT_EQ(one.paths(),
            (std::vector<std::string>{"/TRVN/dem/N47/N47E008.hgt.gz", "/TRVN/dem/N48/N48E008.hgt.gz"}));
  EXPECT_EQ(two.paths(), (std::vector<std::string>{"/elevation-tiles-prod/skadi/N48/N48E008.hgt.gz"}));
  EXPECT_TRUE(std::filesystem::exists(s.data_dir() / "dem_tiles" / "N47E008.hgt.gz"));

  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT quote(elevation) FROM caches ORDER BY gc_code", -1, &stmt, nullptr);
  std::vector<std::string> values;
  while (sqlite3_step(stmt) == SQLITE_ROW)
    values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_EQ(values, (std::vector<std::string>{"100.3", "NULL"}));

  auto status = s.call("get_dem_status", {{"neededTiles", {"N47E008", "N48E008"}}});
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.value["neededTilesCached"], 1);
  EXPECT_EQ(s.call("clear_dem_tiles").value, 1);
  EXPECT_EQ(s.close(), 0);
}

}  // namespace
}  // namespace trevanto::elevation

// Our GPX files read back: by our own importer (export, import, export gives the same bytes) and by GPSBabel.
#include <gtest/gtest.h>

#include "db/cache_db_harness.h"
#include "exports/export_seed.h"
#include "exports/export_test_support.h"

namespace trevanto::exports {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file_bytes;

// Each export asks for these codes in this order, so the order of caches in the file comes from
// the request and the two databases can be compared byte for byte.
const std::vector<std::string> kCodes = {"GCA1", "GCB2", "GCC3"};

// The flags are taken by value, so adding the path and the codes leaves the caller's object alone.
// A failed export is reported with EXPECT because ASSERT needs a function returning void; the read
// below then still runs.
std::string export_file(testing::CacheDbHarness& h, const fs::path& path, json flags) {
  flags["path"] = path.string();
  flags["gcCodes"] = kCodes;
  auto outcome = h.call("export_gpx_file", flags);
  EXPECT_TRUE(outcome.ok) << outcome.text;
  return read_file_bytes(path);
}

// ASSERT leaves only this helper, not the calling test, so after a failed import the caller goes
// on and reports further failures. The first one is the cause.
void import_files(testing::CacheDbHarness& h, const std::vector<fs::path>& paths) {
  json list = json::array();
  for (const auto& p : paths) list.push_back(p.string());
  auto outcome = h.call("import_gpx_files", {{"paths", list}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
}

std::vector<std::string> waypoint_parents(testing::CacheDbHarness& h) {
  std::vector<std::string> out;
  sqlite3_stmt* stmt = nullptr;
  // Sorting by code makes the list independent of the order in which the importer inserted the
  // rows.
  sqlite3_prepare_v2(h.db(), "SELECT code || '>' || parent_gc_code FROM waypoints ORDER BY code", -1, &stmt,
                     nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW)
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  return out;
}

TEST(GpxRoundTrip, InlineExportImportExportGivesTheSameBytes) {
  testing::CacheDbHarness first;
  first.exec(testing::kExportSeed);
  const fs::path a = first.dir / "a.gpx";
  const std::string text = export_file(first, a, json::object());

  testing::CacheDbHarness second;
  import_files(second, {a});
  // PKA1 leads to GCA1 by putting GC in place of its first two characters. PC3, S01C3 and FNLXC3
  // do not lead to GCC3 that way, so their links survive only if the file names the parent.
  EXPECT_EQ(waypoint_parents(second),
            (std::vector<std::string>{"FNLXC3>GCC3", "PC3>GCC3", "PKA1>GCA1", "S01C3>GCC3"}));
  const fs::path b = second.dir / "b.gpx";
  EXPECT_EQ(export_file(second, b, json::object()), text);
}

TEST(GpxRoundTrip, SeparateWaypointFileKeepsTheCaches) {
  testing::CacheDbHarness first;
  first.exec(testing::kExportSeed);
  const fs::path a = first.dir / "a.gpx";
  const std::string text = export_file(first, a, {{"separateWaypointsFile", true}});
  const std::string wpts = read_file_bytes(first.dir / "a_wpts.gpx");

  testing::CacheDbHarness second;
  // The waypoint file is listed before the cache file, so the test covers waypoints that are named
  // ahead of their parents.
  import_files(second, {first.dir / "a_wpts.gpx", a});
  EXPECT_EQ(waypoint_parents(second).size(), 4u);
  const fs::path b = second.dir / "b.gpx";
  EXPECT_EQ(export_file(second, b, {{"separateWaypointsFile", true}}), text);
  EXPECT_EQ(read_file_bytes(second.dir / "b_wpts.gpx"), wpts);
}

TEST(GpxRoundTrip, FilesPassTheSchemas) {
  testing::CacheDbHarness h;
  h.exec(testing::kExportSeed);
  export_file(h, h.dir / "a.gpx", {{"separateWaypointsFile", true}});
  export_file(h, h.dir / "inline.gpx", json::object());
  // Exporting a.gpx with the separate flag also writes a_wpts.gpx beside it, which makes three
  // files from two exports.
  for (const char* name : {"a.gpx", "a_wpts.gpx", "inline.gpx"}) {
    auto run = testing::validate_gpx(h.dir / name);
    EXPECT_EQ(run.status, 0) << name << ": " << run.output;
  }
}

TEST(GpxRoundTrip, GpsBabelReadsOurFile) {
  if (testing::run_command("command -v gpsbabel").status != 0) GTEST_SKIP() << "gpsbabel is not installed";
  testing::CacheDbHarness h;
  h.exec(testing::kExportSeed);
  export_file(h, h.dir / "a.gpx", json::object());
  const fs::path csv = h.dir / "a.csv";
  auto run = testing::run_command("gpsbabel -i gpx -f " + testing::shell_quote((h.dir / "a.gpx").string()) +
                                  " -o unicsv -F " + testing::shell_quote(csv.string()));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string text = read_file_bytes(csv);
  for (const char* expected : {"48.137500", "11.575000", "GCA1", "GCB2", "GCC3", "PKA1", "FNLXC3",
                               "Alte Eiche & Co", "Traditional Cache"}) {
    // Only the presence of each value is checked, so the column layout of GPSBabel's CSV may
    // change without breaking the test.
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
  }
}

}  // namespace
}  // namespace trevanto::exports

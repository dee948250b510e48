// The exports that load no log texts and no long descriptions write the same bytes as from a full load.
#include <gtest/gtest.h>

#include "db/cache_db_harness.h"
#include "exports/export_frame.h"
#include "exports/export_seed.h"
#include "exports/garmin_poi_export.h"
#include "exports/geojson_export.h"
#include "exports/html_tour_export.h"
#include "exports/kml_writer.h"

namespace trevanto::exports {
namespace {

const std::vector<std::string> kCodes = {"GCA1", "GCB2", "GCC3", "GCA1"};

std::vector<db::FullCacheRecord> load(testing::CacheDbHarness& h, db::FullCacheParts parts) {
  db::ProgressReporter reporter(h.app, db::kProgressExport);
  return db::load_full_caches(h.app, kCodes, reporter, "x", parts);
}

TEST(ExportLoadParts, LeavesOutOnlyTheLongTexts) {
  testing::CacheDbHarness h;
  h.exec(testing::kExportSeed);
  const auto full = load(h, {});
  const auto reduced = load(h, kWithoutLongTexts);
  ASSERT_EQ(full.size(), 4u);
  ASSERT_EQ(reduced.size(), 4u);
  EXPECT_EQ(full[0].cache.long_description, "lang");
  EXPECT_FALSE(reduced[0].cache.long_description);
  EXPECT_EQ(reduced[0].cache.short_description, "kurz <b>");
  ASSERT_EQ(reduced[0].logs.size(), 2u);
  EXPECT_EQ(full[0].logs[0].text, "TFTC & danke");
  EXPECT_EQ(reduced[0].logs[0].text, "");
  EXPECT_EQ(reduced[0].logs[0].log_type, "Found it");
  EXPECT_EQ(reduced[0].cache.log_count, full[0].cache.log_count);
  EXPECT_EQ(reduced[0].cache.found_date, full[0].cache.found_date);
  EXPECT_EQ(reduced[2].waypoints.size(), 3u);

  EXPECT_EQ(build_geojson_collection(reduced).text, build_geojson_collection(full).text);
  EXPECT_EQ(build_garmin_poi_csv(reduced).text, build_garmin_poi_csv(full).text);
  EXPECT_EQ(build_html_tour(reduced, "T", false), build_html_tour(full, "T", false));
  EXPECT_EQ(build_kml_document(reduced, "D", true).text, build_kml_document(full, "D", true).text);
}

}  // namespace
}  // namespace trevanto::exports

/*
 * Checks the GPX writer directly on records built in memory, without a database. One set of caches
 * is written inline, without waypoints and as a waypoint document of its own, and each text must
 * equal a fixture byte for byte. The fixtures themselves are run through the schema check, so a
 * matching output is valid for those caches too. The remaining tests look for single lines:
 * bounds, number formats, values that are not finite and the parent element. A deliberate change
 * to the output means changing the fixtures, and the line tests where they name the same text.
 */
#include "exports/gpx_writer.h"

#include <gtest/gtest.h>

#include <limits>

#include "exports/export_test_support.h"

namespace trevanto::exports {
namespace {

using namespace std::string_literals;
using testing::kExportFixtures;
using testing::read_file_bytes;

// The strings come by value and are moved into the record. An absent comment or link is nullopt,
// which the cases keep apart from an empty string.
db::WaypointRecord waypoint(std::string code, std::string parent, std::string name, std::string type,
                            double lat, double lon, std::optional<std::string> comment,
                            std::optional<std::string> url) {
  db::WaypointRecord w;
  w.code = std::move(code);
  w.parent_gc_code = std::move(parent);
  w.name = std::move(name);
  w.waypoint_type = std::move(type);
  w.lat = lat;
  w.lon = lon;
  w.comment = std::move(comment);
  w.url = std::move(url);
  return w;
}

// Three caches that between them take every optional line and every fallback of the writer.
std::vector<db::FullCacheRecord> golden_caches() {
  // The records start with their defaults, and each block below sets only what its cache is about.
  // The blocks also limit the references f and c to one record.
  std::vector<db::FullCacheRecord> out(3);
  {
    auto& f = out[0];
    auto& c = f.cache;
    c.gc_code = "GC12345";
    c.lat = 48.1;
    c.lon = 11.5;
    c.elevation = 512.3;
    c.placed_date = "2019-06-01";
    c.name = "Old Oak & Co";
    c.cache_type = "Traditional Cache";
    c.container = "Small";
    c.difficulty = 2;
    c.terrain = 3.5;
    c.owner = "cacher1";
    // Placed-by differs from the owner here, so a mix-up of the two shows, and the angle brackets
    // need escaping.
    c.placed_by = "Team <1>";
    c.owner_id = "99";
    c.cache_id = "12345";
    c.found = true;
    c.sym = "Whatever";
    c.country = "Germany";
    c.state = "Bayern";
    c.short_description = "<b>Short</b> & sweet";
    c.short_description_html = true;
    // The s suffix makes a std::string with its full length. As a plain literal the text would end
    // at the embedded NUL, and what follows it would never reach the writer.
    c.long_description = "Long\fdesc\0with\vcontrols"s;
    c.encoded_hints = "Under the 'stone'";
    // Zero here and -1 in the second cache put both sides of the sign limit into the fixtures.
    c.favorite_points = 0;
    c.has_corrected_coords = true;
    c.orig_lat = 48.099;
    c.orig_lon = 11.499;
    // The blanks around this date and around the note below are part of the case; the third cache
    // has the same two fields with nothing but white space.
    c.found_date = "  2024-05-01  ";
    c.personal_note = " note & more ";
    f.attributes = {{0, "GC12345", 1, true, "Dogs"}, {0, "GC12345", 6, false, "Recommended for kids"}};
    db::CacheLogRecord l1;
    l1.log_id = "1001";
    l1.log_date = "2024-05-01T10:00:00Z";
    l1.log_type = "Found it";
    l1.finder = "Finder \"One\"";
    l1.finder_id = "777";
    l1.text = "Great!\nTFTC";
    l1.log_lat = 48.1005;
    l1.log_lon = 11.5005;
    db::CacheLogRecord l2;
    l2.log_id = "1000";
    l2.log_date = "2023-01-02T00:00:00Z";
    l2.log_type = "Didn't find it";
    l2.finder = "Two";
    l2.finder_id = "";
    l2.text = "Nope";
    l2.encoded = true;
    // This log has a latitude but no longitude, the counterpart to the complete position of the
    // first log.
    l2.log_lat = 48.0;
    f.logs = {l1, l2};
    f.waypoints = {
        waypoint("PK12345", "GC12345", "Parking", "Parking Area", 48.2, 11.6, "Park here",
                 "https://example.org/wp?a=1&b=2"),
        waypoint("P12345", "GC12345", "Stage 1", "Physical Stage", 47.9, 11.4, std::nullopt, ""),
    };
  }
  {
    auto& f = out[1];
    auto& c = f.cache;
    c.gc_code = "GCB";
    c.lat = -33.8568;
    c.lon = 151.2153;
    c.placed_date = "   ";
    c.name = "Minimal";
    c.cache_type = "Unknown Cache";
    c.gpx_desc = "";
    c.url = "";
    c.cache_id = "";
    c.owner_id = "";
    c.available = false;
    c.archived = true;
    c.favorite_points = -1;
    c.has_corrected_coords = true;
    // The cache counts as corrected but has only one original coordinate, so there is no whole
    // original position to write.
    c.orig_lat = 1.0;
    // The code has just two characters, so nothing is left after the prefix from which a parent
    // could be derived.
    f.waypoints = {waypoint("AB", "GCB", "Two char", "Reference Point", -34.0, 151.0, "c", std::nullopt)};
  }
  {
    auto& f = out[2];
    auto& c = f.cache;
    c.gc_code = "GCC";
    c.lat = 0.0;
    // Negative zero equals zero but keeps its sign bit, which a number formatter can print. The
    // fixture pins the text that comes out.
    c.lon = -0.0;
    // A date that already carries a time, next to the plain date of the first cache and the blank
    // one of the second.
    c.placed_date = "2019-06-01T12:00:00";
    c.name = "X";
    c.cache_type = "Traditional Cache";
    c.container = "Micro";
    c.terrain = 1;
    c.url = "https://example.org/c";
    c.sym = "";
    c.found_date = "  ";
    c.personal_note = " \t ";
    f.waypoints = {
        waypoint("ST1C", "GCC", "Tower", "Virtual Stage", 1.0, 2.0, "Look <up>", std::nullopt),
        waypoint("pkC", "GCC", "Lot", "Parking Area", -1.0, -2.0, std::nullopt, std::nullopt),
    };
  }
  return out;
}

TEST(GpxWriterGolden, InlineDocument) {
  auto doc = build_gpx_document(golden_caches(), true);
  EXPECT_EQ(doc.text, read_file_bytes(kExportFixtures / "golden_inline.gpx"));
  // The caches bring 2, 1 and 2 waypoints; both logs belong to the first one.
  EXPECT_EQ(doc.waypoints, 5u);
  EXPECT_EQ(doc.logs, 2u);
}

TEST(GpxWriterGolden, CachesAndWaypointDocuments) {
  const auto caches = golden_caches();
  auto doc = build_gpx_document(caches, false);
  EXPECT_EQ(doc.text, read_file_bytes(kExportFixtures / "golden_caches.gpx"));
  // Without inline waypoints the count is 0 although the records hold five, because it tells what
  // was written and not what was passed in. The logs stay with their caches.
  EXPECT_EQ(doc.waypoints, 0u);
  EXPECT_EQ(doc.logs, 2u);
  auto wpts = build_gpx_waypoints_document(caches);
  ASSERT_TRUE(wpts);
  EXPECT_EQ(wpts->text, read_file_bytes(kExportFixtures / "golden_wpts.gpx"));
  EXPECT_EQ(wpts->waypoints, 5u);
}

TEST(GpxWriterGolden, EmptyDocumentHasNoBounds) {
  EXPECT_EQ(build_gpx_document({}, true).text, read_file_bytes(kExportFixtures / "golden_empty.gpx"));
  EXPECT_FALSE(build_gpx_waypoints_document({}));
  // Two caches without a waypoint give no document either: what counts is the waypoints, not the
  // caches.
  EXPECT_FALSE(build_gpx_waypoints_document(std::vector<db::FullCacheRecord>(2)));
}

TEST(GpxWriterGolden, FilesPassTheSchemas) {
  for (const char* name : {"golden_inline.gpx", "golden_caches.gpx", "golden_wpts.gpx", "golden_empty.gpx"}) {
    // This checks the stored fixtures, so an edit to them that breaks the schema is caught even if
    // the writer was changed to match.
    auto run = testing::validate_gpx(kExportFixtures / name);
    EXPECT_EQ(run.status, 0) << name << ": " << run.output;
  }
}

TEST(GpxWriterGolden, SchemaCheckCatchesAMisplacedElement) {
  // The schema check is real: a waypoint comment after its type fails GPX 1.0.
  testing::TempDir dir;
  std::string text = read_file_bytes(kExportFixtures / "golden_wpts.gpx");
  const std::string cmt = "    <cmt>Park here</cmt>\r\n";
  // If the fixture no longer holds this line, find gives npos and erase throws, so the test fails
  // instead of checking an unchanged file. The CR LF belongs to the searched text.
  text.erase(text.find(cmt), cmt.size());
  const std::string type = "    <type>Waypoint|Parking Area</type>\r\n";
  text.insert(text.find(type) + type.size(), cmt);
  testing::write_file_bytes(dir / "bad.gpx", text);
  EXPECT_NE(testing::validate_gpx(dir / "bad.gpx").status, 0);
}

// The default record leaves its texts empty, which is why the description below consists of little
// more than separators.
TEST(GpxWriter, SingleCacheBoundsAndNumbers) {
  db::FullCacheRecord f;
  f.cache.gc_code = "GC1";
  f.cache.lat = 48.1;
  f.cache.lon = 11.5;
  f.cache.difficulty = 1.25;
  f.cache.terrain = 5;
  f.cache.elevation = -0.04;
  f.waypoints = {waypoint("WP1", "GC1", "far", "Parking Area", 60, 20, std::nullopt, std::nullopt)};
  // The waypoint at 60/20 is not written here, so minimum and maximum both stay at the cache's own
  // position.
  auto doc = build_gpx_document({f}, false);
  EXPECT_NE(doc.text.find("  <bounds minlat=\"48.100000\" minlon=\"11.500000\" maxlat=\"48.100000\" "
                          "maxlon=\"11.500000\" />\r\n"),
            std::string::npos);
  EXPECT_NE(doc.text.find("    <desc> by ,  (1.25/5)</desc>\r\n"), std::string::npos);
  // Rounded to one decimal, -0.04 becomes zero but keeps its minus sign.
  EXPECT_NE(doc.text.find("    <ele>-0.0</ele>\r\n"), std::string::npos);
  EXPECT_NE(doc.text.find("<groundspeak:difficulty>1.25</groundspeak:difficulty>"), std::string::npos);
  EXPECT_NE(doc.text.find("<groundspeak:terrain>5</groundspeak:terrain>"), std::string::npos);
  // Inline, the far waypoint widens the bounds.
  auto inline_doc = build_gpx_document({f}, true);
  EXPECT_NE(inline_doc.text.find("minlat=\"48.100000\" minlon=\"11.500000\" maxlat=\"60.000000\" "
                                 "maxlon=\"20.000000\""),
            std::string::npos);
}

TEST(GpxWriter, NonFiniteElevationAndNanCoordinates) {
  db::FullCacheRecord f;
  f.cache.gc_code = "GC1";
  // NaN compares false with everything, so a plain minimum and maximum search would not reliably
  // sort it out. The longitude is valid, which shows that one usable axis is not enough for a
  // bounds line.
  f.cache.lat = std::numeric_limits<double>::quiet_NaN();
  f.cache.lon = 7;
  f.cache.elevation = std::numeric_limits<double>::infinity();
  std::string out;
  write_gpx_cache(out, f);
  EXPECT_EQ(out.find("<ele>"), std::string::npos);
  // A NaN latitude is passed over; with no latitude at all the bounds line is left out.
  EXPECT_EQ(build_gpx_document({f}, true).text.find("<bounds"), std::string::npos);
}

// The parent is written only when the code does not lead to it: drop the first two characters, put
// GC in front and compare without regard to case.
TEST(GpxWriter, WaypointParentElement) {
  struct Case {
    std::string code, parent;
    bool parent_line;
  };
  // PK12345 gives GC12345, so no line is needed, while P12345 gives GC2345 and needs one. AB and A
  // leave nothing after the prefix. The last code starts with two umlauts of two bytes each, so
  // the prefix has to be counted in characters; cutting two bytes would leave the second umlaut in
  // the code.
  const Case cases[] = {
      {"PK12345", "GC12345", false},
      {"pk12345", "gc12345", false},
      {"PK12345", "GC999", true},
      {"P12345", "GC12345", true},
      {"S1X12345", "GC12345", true},
      {"ST12X12345", "GC12345", true},
      {"AB", "GCAB", true},
      {"A", "GCA", true},
      {"\xC3\xA4\xC3\xB6"
       "1",
       "GC1", false},
  };
  for (const auto& c : cases) {
    std::string out;
    write_gpx_waypoint(out, waypoint(c.code, c.parent, "n", "t", 0, 0, std::nullopt, std::nullopt));
    // The comparison works both ways: a missing line fails where one is expected, and so does a
    // superfluous one.
    EXPECT_EQ(out.find("<gsak:Parent>" + c.parent + "</gsak:Parent>") != std::string::npos, c.parent_line)
        << c.code;
  }
}

}  // namespace
}  // namespace trevanto::exports

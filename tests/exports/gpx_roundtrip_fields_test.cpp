// Export to GPX, import into a new database, and compare what the page reads back, field by field.
#include <gtest/gtest.h>

#include <set>

#include "db/cache_db_harness.h"
#include "exports/export_seed.h"
#include "exports/export_test_support.h"
#include "util/utf8_text.h"

namespace trevanto::exports {
namespace {

using nlohmann::ordered_json;

// Caches beyond the export seed for the branches it leaves out: placed date-times, a symbol, a stored
// description, corrected coordinates with one original value, negative favourite points, an empty
// cache id, an owner id, CR LF in texts, a log with a finder id and a position, a blank personal note.
constexpr const char* kBranchSeed = R"sql(
INSERT INTO caches (gc_code, cache_id, name, cache_type, container, difficulty, terrain, favorite_points,
  lat, lon, elevation, has_corrected_coords, orig_lat, orig_lon, placed_by, owner, owner_id, placed_date,
  country, state, available, archived, found, found_date, short_description, short_description_html,
  long_description, long_description_html, encoded_hints, url, gpx_desc, sym, personal_note,
  user_data_1, user_flag)
VALUES
  ('GCD4', '', 'Zeit & Raum', 'Letterbox Hybrid', 'Micro', 2.5, 1, -1, -0.000001, -179.999999, -12.25,
   1, 10.5, NULL, 'Placer', NULL, 'o4', '2019-03-04T05:06:07Z', '', 'Süd', 0, 0, 0, NULL,
   'a' || char(13, 10) || 'b', 0, '<p>x</p>', 1, '  hint  ', '', '', '', '   ', 'ud', 1),
  ('GCE5', '5005', 'Found', 'Event Cache', 'Not chosen', 5, 5, 100, 60.5, 24.75, 0,
   0, NULL, NULL, NULL, 'Own', NULL, '2022-02-02', NULL, NULL, 1, 0, 1, '2024-01-01',
   NULL, 0, NULL, 0, NULL, 'https://coord.info/GCE5', NULL, 'Custom', 'Zeile 1' || char(10) || 'Zeile 2',
   NULL, 0);
INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, finder_id, text, encoded, log_lat, log_lon)
VALUES
  ('L5', 'GCE5', '2024-01-01T12:00:00Z', 'Attended', 'Me', 'm1', 'x' || char(13, 10) || 'y', 1, 60.5, 24.75),
  ('L6', 'GCD4', '2020-01-01T00:00:00Z', 'Write note', 'Dora', '', '', 0, 1.0, NULL);
INSERT INTO waypoints (code, parent_gc_code, prefix, name, waypoint_type, lat, lon, comment, url) VALUES
  ('P1D4', 'GCD4', 'P1', '', 'Reference Point', -0.5, -179.5, '', NULL);
)sql";

const std::vector<std::string> kCodes = {"GCA1", "GCB2", "GCC3", "GCD4", "GCE5"};

ordered_json read(testing::CacheDbHarness& h, const std::string& command, const char* key,
                  const std::string& code) {
  return h.ok(command, {{key, code}});
}

std::string lf(std::string text) {
  for (auto pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", pos))
    text.erase(pos, 1);
  return text;
}

TEST(GpxRoundTripFields, WhatComesBackIsWhatWasExported) {
  testing::CacheDbHarness first;
  first.exec(testing::kExportSeed);
  first.exec(kBranchSeed);
  const auto path = first.dir / "all.gpx";
  auto outcome = first.call("export_gpx_file", {{"path", path.string()}, {"gcCodes", kCodes}});
  ASSERT_TRUE(outcome.ok) << outcome.text;

  testing::CacheDbHarness second;
  outcome = second.call("import_gpx_files", {{"paths", {path.string()}}});
  ASSERT_TRUE(outcome.ok) << outcome.text;

  // What may differ, and why:
  // - not in GPX: the row id, the import time, the user data and the user flag;
  // - XML reads CR LF as LF, and an element with nothing in it comes back as an absent value;
  // - the writer fills absent values (cache id "0", the symbol, the short link, its own description,
  //   owner and placed-by for each other) and leaves out what it cannot write whole (a blank note,
  //   negative favourite points, an original or log position with one coordinate);
  // - the elevation is written with one decimal;
  // - the importer keeps the date of a placed date-time, trims the hint and derives the found date
  //   of a found cache from its found log.
  const std::set<std::string> not_exported = {"id",        "importedAt", "userData1", "userData2",
                                              "userData3", "userData4",  "userFlag"};
  for (const auto& code : kCodes) {
    SCOPED_TRACE(code);
    ordered_json a = read(first, "get_cache_detail", "gcCode", code);
    ordered_json b = read(second, "get_cache_detail", "gcCode", code);
    ASSERT_TRUE(b.is_object()) << b.dump();
    for (auto& [key, value] : a.items()) {
      if (not_exported.contains(key)) continue;
      ordered_json expected = value;
      if (expected.is_string()) expected = lf(expected.get<std::string>());
      if (key == "cacheId" && (expected.is_null() || expected == "")) expected = "0";
      if (key == "sym")
        expected = a["found"] == true ? "Geocache Found" : expected.is_null() ? "Geocache" : expected;
      if (key == "url" && expected.is_null()) expected = "https://coord.info/" + code;
      if (key == "gpxDesc" && expected.is_null()) expected = b[key];
      if (key == "owner" && expected.is_null()) expected = a["placedBy"];
      if (key == "placedBy" && expected.is_null()) expected = a["owner"];
      if (key == "personalNote" && expected.is_string() &&
          util::trim_unicode(expected.get<std::string>()).empty())
        expected = nullptr;
      if (key == "favoritePoints" && expected.is_number() && expected.get<std::int64_t>() < 0)
        expected = nullptr;
      if ((key == "origLat" || key == "origLon") && (a["origLat"].is_null() || a["origLon"].is_null()))
        expected = nullptr;
      if (key == "elevation" && expected.is_number())
        expected = std::stod(fmt::format("{:.1f}", expected.get<double>()));
      if (key == "placedDate" && expected.is_string()) expected = expected.get<std::string>().substr(0, 10);
      if (key == "encodedHints" && expected.is_string())
        expected = std::string(util::trim_unicode(expected.get<std::string>()));
      if (key == "foundDate" && a["found"] == true && a["logCount"] != 0) expected = b[key];
      if (expected == "") expected = nullptr;
      EXPECT_EQ(b[key], expected) << key;
    }

    ordered_json wa = read(first, "get_waypoints", "parentGcCode", code);
    ordered_json wb = read(second, "get_waypoints", "parentGcCode", code);
    ASSERT_EQ(wa.size(), wb.size());
    for (std::size_t i = 0; i < wa.size(); ++i) {
      for (auto& [key, value] : wa[i].items()) {
        if (key == "id") continue;
        ordered_json expected = value;
        if (key == "prefix") expected = wa[i]["code"].get<std::string>().substr(0, 2);  // the importer's
        if (key == "name" && expected == "") expected = wa[i]["code"];  // a nameless waypoint takes its code
        if (expected == "") expected = nullptr;
        EXPECT_EQ(wb[i][key], expected) << wa[i]["code"] << " " << key;
      }
    }

    ordered_json la = read(first, "get_cache_logs", "gcCode", code);
    ordered_json lb = read(second, "get_cache_logs", "gcCode", code);
    ASSERT_EQ(la.size(), lb.size());
    for (std::size_t i = 0; i < la.size(); ++i) {
      for (auto& [key, value] : la[i].items()) {
        if (key == "id") continue;
        ordered_json expected = value.is_string() ? ordered_json(lf(value.get<std::string>())) : value;
        if (expected == "" && key != "text") expected = nullptr;
        if ((key == "logLat" || key == "logLon") && (la[i]["logLat"].is_null() || la[i]["logLon"].is_null()))
          expected = nullptr;  // only a complete position is written
        EXPECT_EQ(lb[i][key], expected) << la[i]["logId"] << " " << key;
      }
    }

    ordered_json aa = read(first, "get_cache_attributes", "gcCode", code);
    ordered_json ab = read(second, "get_cache_attributes", "gcCode", code);
    ASSERT_EQ(aa.size(), ab.size());
    for (std::size_t i = 0; i < aa.size(); ++i) {
      for (auto& [key, value] : aa[i].items()) {
        if (key == "id") continue;
        EXPECT_EQ(ab[i][key], value) << key;
      }
    }
  }
}

}  // namespace
}  // namespace trevanto::exports

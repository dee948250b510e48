#include "exports/geojson_export.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/cache_db_harness.h"
#include "exports/export_records.h"
#include "exports/export_seed.h"
#include "exports/export_test_support.h"
#include "exports/export_text.h"

namespace trevanto::exports {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using nlohmann::json;
using testing::read_file_bytes;
using testing::run_command;
using testing::shell_quote;

// Python's own pretty form of the same document: keys sorted, two blanks, non-ASCII kept.
std::string python_dump(const fs::path& file) {
  auto run = run_command(
      "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1],encoding=\"utf-8\")); "
      "sys.stdout.write(json.dumps(d, indent=2, sort_keys=True, ensure_ascii=False))' " +
      shell_quote(file.string()));
  EXPECT_EQ(run.status, 0) << run.output;
  return run.output;
}

std::vector<db::FullCacheRecord> tricky_caches() {
  std::vector<db::FullCacheRecord> out;
  auto a =
      testing::make_cache("GCQ1", "Say \"hi\"\nnext\tline\x01\x1f end", "Traditional Cache", 50.123456, 8.0);
  a.cache.difficulty = 2;
  a.cache.terrain = 1.5;
  a.cache.elevation = 100;
  a.cache.favorite_points = 0;
  a.cache.owner = "Zoë – 東京 😀";
  a.cache.url = "";
  a.cache.user_data_2 = "back\\slash";
  a.waypoints.push_back(testing::make_waypoint("PKQ1", "GCQ1", "Park", "Parking Area", 50.1, 8.1));
  a.waypoints.push_back(testing::make_waypoint("S1Q1", "GCQ1", "Stage", "Physical Stage", 50.2, 8.2, "c"));
  out.push_back(a);
  auto b = testing::make_cache("GCQ2", "Nowhere", "Lab Cache", std::numeric_limits<double>::infinity(), 1.25);
  b.cache.difficulty = std::numeric_limits<double>::quiet_NaN();
  b.cache.found = true;
  b.cache.available = false;
  out.push_back(b);
  return out;
}

// The writer as it was, through a JSON value tree of the whole file: the streamed text must equal it byte
// for byte.
namespace tree {
json text_or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }
json number_or_null(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? json(*value) : json(nullptr);
}
json point(double lon, double lat) {
  if (!std::isfinite(lon) || !std::isfinite(lat)) return nullptr;
  return {{"type", "Point"}, {"coordinates", json::array({lon, lat})}};
}
json feature(json geometry, json properties) {
  return {{"type", "Feature"}, {"geometry", std::move(geometry)}, {"properties", std::move(properties)}};
}
std::string collection(const std::vector<db::FullCacheRecord>& caches) {
  json features = json::array();
  for (const auto& full : caches) {
    const db::CacheRecord& c = full.cache;
    json p = json::object();
    p["kind"] = "cache";
    p["gcCode"] = c.gc_code;
    p["name"] = c.name;
    p["cacheType"] = c.cache_type;
    p["container"] = c.container;
    p["difficulty"] = number_or_null(c.difficulty);
    p["terrain"] = number_or_null(c.terrain);
    p["favoritePoints"] = c.favorite_points ? json(*c.favorite_points) : json(nullptr);
    p["elevation"] = number_or_null(c.elevation);
    p["owner"] = text_or_null(c.owner);
    p["placedBy"] = text_or_null(c.placed_by);
    p["placedDate"] = text_or_null(c.placed_date);
    p["available"] = c.available;
    p["archived"] = c.archived;
    p["found"] = c.found;
    p["foundDate"] = text_or_null(c.found_date);
    p["hasCorrectedCoords"] = c.has_corrected_coords;
    p["country"] = text_or_null(c.country);
    p["state"] = text_or_null(c.state);
    p["url"] = listing_url(c);
    p["userData1"] = text_or_null(c.user_data_1);
    p["userData2"] = text_or_null(c.user_data_2);
    p["userData3"] = text_or_null(c.user_data_3);
    p["userData4"] = text_or_null(c.user_data_4);
    p["personalNote"] = text_or_null(c.personal_note);
    p["waypointCount"] = full.waypoints.size();
    p["logCount"] = full.logs.size();
    p["marker-color"] = cache_type_color(c.cache_type);
    features.push_back(feature(point(c.lon, c.lat), std::move(p)));
    for (const auto& w : full.waypoints)
      features.push_back(feature(point(w.lon, w.lat), {{"kind", "waypoint"},
                                                       {"code", w.code},
                                                       {"parentGcCode", w.parent_gc_code},
                                                       {"name", w.name},
                                                       {"waypointType", w.waypoint_type},
                                                       {"comment", text_or_null(w.comment)},
                                                       {"marker-color", "#38bdf8"}}));
  }
  const json root = {{"type", "FeatureCollection"}, {"features", std::move(features)}};
  return root.dump(2, ' ', false, json::error_handler_t::replace);
}
}  // namespace tree

TEST(GeoJson, StreamedTextEqualsTheValueTreeDump) {
  std::vector<db::FullCacheRecord> caches = tricky_caches();
  // Numbers the printers could write differently, texts with bad bytes and every optional field set.
  const double numbers[] = {0.0,     -0.0, 1e-7,    123456789012345678.0, 1e15, 1e16,
                            -0.0001, 0.1,  1.0 / 3, 47.123456789,         -180, 5e-324};
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    auto c = testing::make_cache(fmt::format("GCN{}", i), fmt::format("n{}", i), "Unknown Cache", numbers[i],
                                 numbers[(i + 3) % std::size(numbers)]);
    c.cache.difficulty = numbers[(i + 1) % std::size(numbers)];
    c.cache.elevation = numbers[(i + 2) % std::size(numbers)];
    c.cache.favorite_points = -static_cast<std::int64_t>(i) * 1000000007;
    caches.push_back(c);
  }
  auto full = testing::make_cache("GCF1", "all \xc3\x28 set", "Multi-cache", -33.5, 151.25);
  full.cache.container = "Micro";
  full.cache.terrain = 4.5;
  full.cache.placed_by = "by \x7f del";
  full.cache.placed_date = "2020-02-02";
  full.cache.found_date = "2021-03-04";
  full.cache.has_corrected_coords = true;
  full.cache.archived = true;
  full.cache.country = "Австралия";
  full.cache.state = "\xed\xa0\x80 surrogate";
  full.cache.user_data_1 = "";
  full.cache.user_data_3 = "tab\there";
  full.cache.user_data_4 = "\xf4\x90\x80\x80 beyond";
  full.cache.personal_note = "note\r\n\"quoted\" \\ \b\f";
  full.cache.url = "https://example.org/?a=1&b=\"2\"";
  full.waypoints.push_back(testing::make_waypoint("X1F1", "GCF1", "bad \xff", "Trailhead",
                                                  std::numeric_limits<double>::quiet_NaN(), 1, "\x80"));
  full.logs.resize(3);
  caches.push_back(full);

  EXPECT_EQ(build_geojson_collection(caches).text, tree::collection(caches));
  EXPECT_EQ(build_geojson_collection({}).text, tree::collection({}));
  EXPECT_EQ(build_geojson_collection({caches.back()}).text, tree::collection({caches.back()}));
}

TEST(GeoJson, EmptyCollectionInFourLines) {
  EXPECT_EQ(build_geojson_collection({}).text,
            "{\n  \"features\": [],\n  \"type\": \"FeatureCollection\"\n}");
}

TEST(GeoJson, BytesEqualPythonsSortedPrettyDump) {
  testing::TempDir dir;
  const auto doc = build_geojson_collection(tricky_caches());
  EXPECT_EQ(doc.waypoints, 2u);
  testing::write_file_bytes(dir / "a.geojson", doc.text);
  EXPECT_EQ(python_dump(dir / "a.geojson"), doc.text);
  EXPECT_NE(doc.text.back(), '\n');

  // The values, read back.
  const json root = json::parse(doc.text);
  ASSERT_EQ(root["features"].size(), 4u);
  const json& first = root["features"][0];
  EXPECT_EQ(first["geometry"], json::parse(R"({"type":"Point","coordinates":[8.0,50.123456]})"));
  const json& p = first["properties"];
  EXPECT_EQ(p.size(), 28u);
  EXPECT_EQ(p["name"], "Say \"hi\"\nnext\tline\x01\x1f end");
  EXPECT_EQ(p["url"], "");
  EXPECT_EQ(p["waypointCount"], 2);
  EXPECT_EQ(p["logCount"], 0);
  EXPECT_EQ(p["marker-color"], "#10b981");
  EXPECT_TRUE(p["terrain"].is_number_float());
  EXPECT_EQ(root["features"][1]["properties"].size(), 7u);
  EXPECT_EQ(root["features"][1]["properties"]["comment"], nullptr);
  EXPECT_EQ(root["features"][2]["properties"]["comment"], "c");
  EXPECT_EQ(root["features"][2]["properties"]["marker-color"], "#38bdf8");
  const json& second = root["features"][3];
  EXPECT_TRUE(second["geometry"].is_null());
  EXPECT_EQ(second["properties"]["difficulty"], nullptr);
  EXPECT_EQ(second["properties"]["url"], "https://coord.info/GCQ2");

  // The literal forms.
  for (const std::string& expected : {
           "\"name\": \"Say \\\"hi\\\"\\nnext\\tline\\u0001\\u001f end\""s,
           "\"difficulty\": 2.0,"s,
           "\"elevation\": 100.0,"s,
           "\"favoritePoints\": 0,"s,
           "\"owner\": \"Zoë – 東京 😀\","s,
           "\"userData2\": \"back\\\\slash\","s,
           "      \"geometry\": {\n        \"coordinates\": [\n          8.0,\n          50.123456\n        "
           "],\n"
           "        \"type\": \"Point\"\n      },\n"s,
           "      \"geometry\": null,\n"s,
       }) {
    EXPECT_NE(doc.text.find(expected), std::string::npos) << expected;
  }
  // Cache property keys in byte order.
  const auto archived = doc.text.find("\"archived\"");
  const auto available = doc.text.find("\"available\"");
  const auto marker = doc.text.find("\"marker-color\"");
  const auto name = doc.text.find("\"name\"");
  EXPECT_LT(archived, available);
  EXPECT_LT(marker, name);
}

TEST(GeoJson, IllFormedTextBecomesReplacementCharacter) {
  auto c = testing::make_cache("GCX", "bad \xff byte", "Traditional Cache", 1, 2);
  const auto doc = build_geojson_collection({c});
  EXPECT_NE(doc.text.find("\"bad \xEF\xBF\xBD byte\""), std::string::npos);
}

TEST(GeoJson, ReadersAcceptTheFile) {
  testing::TempDir dir;
  const fs::path file = dir / "a.geojson";
  testing::write_file_bytes(file, build_geojson_collection(tricky_caches()).text);
  auto run = run_command(
      "/usr/bin/python3 -c 'import geojson,sys; o=geojson.load(open(sys.argv[1],encoding=\"utf-8\")); "
      "assert o.is_valid, o.errors(); print(len(o[\"features\"]))' " +
      shell_quote(file.string()));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "4\n");

  if (run_command("command -v gpsbabel").status != 0) GTEST_SKIP() << "gpsbabel is not installed";
  const fs::path csv = dir / "a.csv";
  run = run_command("gpsbabel -i geojson -f " + shell_quote(file.string()) + " -o unicsv -F " +
                    shell_quote(csv.string()));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string text = read_file_bytes(csv);
  for (const char* expected : {"50.123456", "8.000000", "50.100000", "50.200000"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
}

class GeoJsonCommand : public ::testing::Test {
 protected:
  void SetUp() override { h.exec(testing::kExportSeed); }
  testing::CacheDbHarness h;
};

TEST_F(GeoJsonCommand, WritesTheSeedWithItsCounts) {
  const std::string target = (h.dir / "sub" / "tour").string();
  auto outcome =
      h.call("export_geojson_file", {{"path", target}, {"gcCodes", {"GCA1", "GCMISSING", "GCC3"}}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, R"({"path":)" + json(target + ".geojson").dump() +
                              R"(,"cachesExported":2,"waypointsExported":4,"logsExported":0})");
  const std::string text = read_file_bytes(target + ".geojson");
  const json root = json::parse(text);
  ASSERT_EQ(root["features"].size(), 6u);
  EXPECT_EQ(root["features"][0]["properties"]["logCount"], 2);
  EXPECT_EQ(root["features"][0]["properties"]["url"], "https://coord.info/GCA1");
  EXPECT_EQ(root["features"][1]["properties"]["code"], "PKA1");
  EXPECT_EQ(root["features"][2]["properties"]["gcCode"], "GCC3");
  EXPECT_EQ(root["features"][2]["properties"]["url"], "https://coord.info/GCC3");
}

TEST_F(GeoJsonCommand, ExtensionKeptAndErrors) {
  const std::string json_path = (h.dir / "x.json").string();
  auto outcome = h.call("export_geojson_file", {{"path", json_path}, {"gcCodes", {"GCMISSING"}}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(read_file_bytes(json_path), "{\n  \"features\": [],\n  \"type\": \"FeatureCollection\"\n}");

  outcome = h.call("export_geojson_file", {{"path", json_path}, {"gcCodes", json::array()}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "Keine Caches zum Exportieren vorhanden.");

  // A folder in the way: the old content of nothing is touched, the text names the file.
  fs::create_directories(h.dir / "taken.geojson");
  outcome =
      h.call("export_geojson_file", {{"path", (h.dir / "taken.geojson").string()}, {"gcCodes", {"GCA1"}}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(
      outcome.text.rfind(
          "GeoJSON-Datei '" + (h.dir / "taken.geojson").string() + "' konnte nicht geschrieben werden: ", 0),
      0u)
      << outcome.text;
}

// More codes than one slice holds: the file is the text of one load of the whole list (codes in their
// order, a duplicate in another slice, a missing code skipped), the loading events count over the whole
// list and the one "writing" event follows them.
TEST(GeoJsonSlices, ManySlicesWriteTheTextOfOneLoad) {
  testing::CacheDbHarness h;
  const int count = static_cast<int>(SlicedExportRun::kSliceCodes) * 2 + 500;
  h.exec(fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
      "INSERT INTO caches (gc_code, name, cache_type, lat, lon, owner) "
      "SELECT printf('GC%06d', i), 'Cache ' || i, 'Traditional Cache', 47 + i / 100000.0, 8, 'o' || (i % 7) "
      "FROM n; "
      "INSERT INTO waypoints (code, parent_gc_code, name, lat, lon) "
      "SELECT 'PK' || substr(gc_code, 3), gc_code, 'Parking', 47, 8 FROM caches WHERE id % 3 = 0",
      count));
  std::vector<std::string> codes;
  for (int i = count; i >= 1; --i) codes.push_back(fmt::format("GC{:06}", i));
  codes.insert(codes.begin() + 10, "GCMISSING");
  codes.push_back(codes.front());

  h.app.clear_events();
  const fs::path target = h.dir / "many.geojson";
  auto outcome = h.call("export_geojson_file", {{"path", target.string()}, {"gcCodes", codes}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  const auto events = h.app.events();

  db::ProgressReporter reporter(h.app, db::kProgressExport);
  const auto whole =
      build_geojson_collection(db::load_full_caches(h.app, codes, reporter, "x", kWithoutLongTexts));
  EXPECT_TRUE(read_file_bytes(target) == whole.text);
  EXPECT_EQ(json::parse(outcome.text)["cachesExported"], count + 1);
  EXPECT_EQ(json::parse(outcome.text)["waypointsExported"], whole.waypoints);

  std::uint64_t last = 0;
  std::size_t writing = 0, loading = 0;
  for (const auto& e : events) {
    if (e.name != "transfer-progress") continue;
    const json p = json::parse(e.payload);
    if (p["stage"] == "writing") {
      ++writing;
      continue;
    }
    ASSERT_EQ(writing, 0u) << "loading after writing: " << e.payload;
    ++loading;
    EXPECT_EQ(p["total"], codes.size());
    EXPECT_GE(p["current"].get<std::uint64_t>(), last) << e.payload;
    last = p["current"].get<std::uint64_t>();
  }
  EXPECT_GE(loading, 2u);
  EXPECT_EQ(last, codes.size());
  EXPECT_EQ(writing, 1u);
}

}  // namespace
}  // namespace trevanto::exports

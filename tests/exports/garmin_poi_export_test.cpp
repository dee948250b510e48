#include "exports/garmin_poi_export.h"

#include <gtest/gtest.h>

#include "db/cache_db_harness.h"
#include "exports/export_records.h"
#include "exports/export_seed.h"
#include "exports/export_test_support.h"

namespace trevanto::exports {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file_bytes;

TEST(GarminPoi, CleanCsvText) {
  const std::pair<std::string, std::string> cases[] = {
      {"Say \"hi\"", "Say 'hi'"},
      {"  two  blanks\r\nand\tmore\xC2\xA0nbsp\xE2\x80\x83"
       "em\xE3\x80\x80 ",
       "two blanks and more nbsp em"},
      {"a\xE2\x80\xA8"
       "b\xC2\x85"
       "c\xE2\x81\x9F"
       "d",
       "a b c d"},
      {"keep, commas", "keep, commas"},
      {"\xE2\x80\x8B"
       "zero width",
       "\xE2\x80\x8B"
       "zero width"},  // U+200B is not white space
      {"", ""},
      {std::string("A\0B", 3), "AB"},
      {std::string("\0 lead and\0 \0 trail \0", 21), "lead and trail"},
      {std::string("\0\0", 2), ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_csv_text(in), out) << in;
}

std::string one_line(const db::FullCacheRecord& cache) { return build_garmin_poi_csv({cache}).text; }

TEST(GarminPoi, CacheLines) {
  struct Case {
    const char* what;
    db::FullCacheRecord cache;
    std::string line;
  };
  auto base = [] { return testing::make_cache("GC1", "Name", "Traditional Cache", 47.5, 7); };
  std::vector<Case> cases;
  {
    auto c = base();
    c.cache.terrain = 3;
    cases.push_back(
        {"absent difficulty", c, "7.000000,47.500000,\"GC1 Name\",\"Traditional Cache | D–/T3.0\"\r\n"});
  }
  {
    auto c = base();
    c.cache.difficulty = 1.5;
    c.cache.terrain = 2;
    c.cache.favorite_points = 0;
    cases.push_back(
        {"fav 0", c, "7.000000,47.500000,\"GC1 Name\",\"Traditional Cache | D1.5/T2.0 | Fav:0\"\r\n"});
  }
  {
    auto c = base();
    c.cache.cache_type = "MULTI-cache";
    c.cache.difficulty = 2.25;
    cases.push_back({"multi", c, "7.000000,47.500000,\"GC1 Name\",\"Multicache | D2.25/T–\"\r\n"});
  }
  {
    auto c = base();
    c.cache.cache_type = "Multi-cache ";
    cases.push_back({"multi with blank", c, "7.000000,47.500000,\"GC1 Name\",\"Multi-cache | D–/T–\"\r\n"});
  }
  {
    auto c = base();
    c.cache.cache_type = "";
    c.cache.lon = -0.5;
    c.cache.lat = -33.25;
    cases.push_back({"empty type", c, "-0.500000,-33.250000,\"GC1 Name\",\"| D–/T–\"\r\n"});
  }
  {
    auto c = base();
    c.cache.name = "A \"big\"  one, really";
    c.cache.encoded_hints = "  under\r\nthe   stone ";
    c.cache.user_data_1 = " ud1 ";
    cases.push_back(
        {"hint and user data", c,
         "7.000000,47.500000,\"GC1 A 'big' one, really\",\"Traditional Cache | D–/T– | Hint: under "
         "the stone | ud1\"\r\n"});
  }
  {
    auto c = base();
    c.cache.encoded_hints = "   ";
    c.cache.user_data_1 = "\t";
    cases.push_back({"blank hint", c, "7.000000,47.500000,\"GC1 Name\",\"Traditional Cache | D–/T–\"\r\n"});
  }
  for (const auto& c : cases) EXPECT_EQ(one_line(c.cache), c.line) << c.what;
}

TEST(GarminPoi, WaypointLinesFollowTheirCache) {
  auto a = testing::make_cache("GCA", "First", "Traditional Cache", 1, 2);
  a.waypoints.push_back(testing::make_waypoint("PKA", "GCA", "Park \"P1\"", "Parking Area", 1.5, 2.5));
  a.waypoints.push_back(
      testing::make_waypoint("S1A", "GCA", "", "Physical Stage", 1.25, 2.25, " at the\ntree "));
  auto b = testing::make_cache("GCB", "Second", "Virtual Cache", 3, 4);
  const auto doc = build_garmin_poi_csv({a, b});
  EXPECT_EQ(doc.waypoints, 2u);
  EXPECT_EQ(doc.text,
            "2.000000,1.000000,\"GCA First\",\"Traditional Cache | D–/T–\"\r\n"
            "2.500000,1.500000,\"PKA Park 'P1' (GCA)\",\"Parking Area\"\r\n"
            "2.250000,1.250000,\"S1A (GCA)\",\"Physical Stage | at the tree\"\r\n"
            "4.000000,3.000000,\"GCB Second\",\"Virtual Cache | D–/T–\"\r\n");
}

TEST(GarminPoi, StoredNulCharactersNeverReachTheFile) {
  testing::CacheDbHarness h;
  h.exec(testing::kExportSeed);
  h.exec(
      "UPDATE caches SET name = 'Alte' || char(0) || 'Eiche', encoded_hints = char(0) || 'Hin' || char(0) "
      "WHERE gc_code = 'GCA1'");
  const std::string target = (h.dir / "nul.csv").string();
  auto outcome = h.call("export_garmin_poi_csv_file", {{"path", target}, {"gcCodes", {"GCA1"}}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  const std::string text = read_file_bytes(target);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_NE(text.find("\"GCA1 AlteEiche\""), std::string::npos) << text;
  EXPECT_NE(text.find("| Hint: Hin\""), std::string::npos) << text;
}

TEST(GarminPoi, CommandWritesAndGpsBabelReads) {
  testing::CacheDbHarness h;
  h.exec(testing::kExportSeed);
  const std::string target = (h.dir / "points").string();
  auto outcome =
      h.call("export_garmin_poi_csv_file", {{"path", target}, {"gcCodes", {"GCA1", "GCB2", "GCC3"}}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, R"({"path":)" + json(target + ".csv").dump() +
                              R"(,"cachesExported":3,"waypointsExported":4,"logsExported":0})");
  const std::string text = read_file_bytes(target + ".csv");
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            "11.575000,48.137500,\"GCA1 Alte Eiche & Co\",\"Traditional Cache | D1.5/T2.0 | Fav:7 | Hint: "
            "Hinweis\"");
  EXPECT_NE(text.find("\"Multicache | D3.0/T4.5 | Fav:0\"\r\n"), std::string::npos);

  outcome = h.call("export_garmin_poi_csv_file", {{"path", target}, {"gcCodes", {"GCNONE"}}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(read_file_bytes(target + ".csv"), "");

  outcome = h.call("export_garmin_poi_csv_file",
                   {{"path", (h.dir / "none" / "x.csv").string()}, {"gcCodes", json::array()}});
  EXPECT_EQ(outcome.text, "Keine Caches zum Exportieren vorhanden.");
  EXPECT_FALSE(fs::exists(h.dir / "none"));

  ASSERT_TRUE(h.call("export_garmin_poi_csv_file", {{"path", target}, {"gcCodes", {"GCA1", "GCC3"}}}).ok);
  if (testing::run_command("command -v gpsbabel").status != 0) GTEST_SKIP() << "gpsbabel is not installed";
  const fs::path out = h.dir / "back.csv";
  auto run = testing::run_command("gpsbabel -i garmin_poi -f " + testing::shell_quote(target + ".csv") +
                                  " -o unicsv -F " + testing::shell_quote(out.string()));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string back = read_file_bytes(out);
  for (const char* expected : {"48.137500", "11.575000", "GCA1 Alte Eiche & Co", "PKA1 Parkplatz (GCA1)",
                               "FNLXC3 Final (GCC3)", "47.530000"})
    EXPECT_NE(back.find(expected), std::string::npos) << expected << " in:\n" << back;
}

}  // namespace
}  // namespace trevanto::exports

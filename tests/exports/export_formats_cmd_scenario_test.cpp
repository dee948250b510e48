// The GGZ, KML/KMZ, GeoJSON, Garmin POI CSV and HTML tour exports through the headless runner.
#include <gtest/gtest.h>

#include "exports/export_test_support.h"
#include "exports/zip_reading.h"
#include "support/cmd_session.h"

namespace trevanto::exports {
namespace {

using nlohmann::json;

TEST(ExportFormatsCmdScenario, EveryFormatAnswersItsResult) {
  testing::CmdSession s;
  testing::TempDir out;
  ASSERT_TRUE(s.call("create_database", {{"name", "scenario"}}).ok);
  ASSERT_TRUE(s.call("import_gc_codes", {{"gcCodes", {"GC12ABC", "GC22ABC"}}, {"userData1", nullptr}}).ok);
  const json codes = {"GC22ABC", "GCMISSING", "GC12ABC"};

  struct Case {
    const char* command;
    json extra;
    const char* written;
  };
  const Case cases[] = {
      {"export_ggz_file", json::object(), "tour.ggz"},
      {"export_kml_file", {{"docName", "scenario"}, {"lang", "en"}}, "tour.kmz"},
      {"export_geojson_file", json::object(), "tour.geojson"},
      {"export_garmin_poi_csv_file", json::object(), "tour.csv"},
      {"export_html_tour_file", {{"title", "Runde"}, {"lang", "de"}}, "tour.html"},
  };
  for (const auto& c : cases) {
    json args = c.extra;
    args["path"] = (out.path() / "tour").string();
    args["gcCodes"] = codes;
    auto answer = s.call(c.command, args);
    ASSERT_TRUE(answer.ok) << c.command << ": " << answer.error();
    EXPECT_EQ(answer.value, json({{"cachesExported", 2},
                                  {"logsExported", 0},
                                  {"path", (out.path() / c.written).string()},
                                  {"waypointsExported", 0}}))
        << c.command;
    ASSERT_FALSE(answer.events.empty()) << c.command;
    EXPECT_EQ(answer.events.back()["payload"]["stage"], "writing") << c.command;
    const std::string text = testing::read_file_bytes(out.path() / c.written);
    EXPECT_FALSE(text.empty()) << c.command;

    args["gcCodes"] = json::array();
    answer = s.call(c.command, args);
    EXPECT_EQ(answer.error(), "Keine Caches zum Exportieren vorhanden.") << c.command;
  }
  EXPECT_EQ(testing::read_zip(out.path() / "tour.kmz").entries.at(0).name, "doc.kml");
  const std::string page = testing::read_file_bytes(out.path() / "tour.html");
  EXPECT_LT(page.find("id=\"GC22ABC\""), page.find("id=\"GC12ABC\""));
  EXPECT_EQ(s.close(), 0);
}

}  // namespace
}  // namespace trevanto::exports

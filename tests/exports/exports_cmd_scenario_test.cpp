// The export commands through the headless runner, as the page calls them.
#include <gtest/gtest.h>

#include "exports/export_test_support.h"
#include "exports/zip_reading.h"
#include "support/cmd_session.h"

namespace trevanto::exports {
namespace {

using nlohmann::json;

TEST(ExportsCmdScenario, GpxExportWithEventsAndPageFiles) {
  testing::CmdSession s;
  testing::TempDir out;
  ASSERT_TRUE(s.call("create_database", {{"name", "scenario"}}).ok);
  ASSERT_TRUE(s.call("import_gc_codes", {{"gcCodes", {"GC12ABC", "GC22ABC"}}, {"userData1", nullptr}}).ok);

  auto answer = s.call("export_gpx_file", {{"path", (out.path() / "tour").string()},
                                           {"gcCodes", {"GC12ABC", "GCMISSING", "GC22ABC"}},
                                           {"asZip", true}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value.dump(), json({{"cachesExported", 2},
                                       {"logsExported", 0},
                                       {"path", (out.path() / "tour.zip").string()},
                                       {"waypointsExported", 0}})
                                     .dump());
  ASSERT_GE(answer.events.size(), 3u);
  EXPECT_EQ(answer.events.front()["event"], "transfer-progress");
  EXPECT_EQ(answer.events.front()["payload"]["stage"], "loading");
  EXPECT_EQ(answer.events.back()["payload"]["stage"], "writing");
  auto zip = testing::read_zip(out.path() / "tour.zip");
  ASSERT_EQ(zip.entries.size(), 1u);
  EXPECT_EQ(zip.entries[0].name, "tour.gpx");
  EXPECT_NE(zip.entries[0].data.find("<name>GC22ABC</name>"), std::string::npos);

  answer = s.call("export_gpx_file", {{"path", (out.path() / "x").string()}, {"gcCodes", json::array()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error(), "Keine Caches zum Exportieren vorhanden.");
  EXPECT_TRUE(answer.events.empty());

  answer = s.call("export_csv_file", {{"path", (out.path() / "table").string()}, {"content", "a;b\r\n"}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, (out.path() / "table.csv").string());
  EXPECT_EQ(testing::read_file_bytes(out.path() / "table.csv"), "a;b\r\n");
  EXPECT_EQ(s.close(), 0);
}

}  // namespace
}  // namespace trevanto::exports

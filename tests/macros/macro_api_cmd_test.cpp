// The macro API through the real trevanto-cmd: a run creates, changes and reads caches, a dry run leaves
// them, a refused query changes nothing.
#include <gtest/gtest.h>

#include "support/cmd_session.h"

namespace trevanto::testing {
namespace {

using nlohmann::json;

json run_args(const std::string& code, bool dry_run) {
  return {{"code", code},
          {"dryRun", dry_run},
          {"filteredGcCodes", json::array()},
          {"selectedGcCodes", json::array()}};
}

TEST(MacroApiCmd, CreateChangeAndQuery) {
  CmdSession s;
  ASSERT_TRUE(s.call("create_database", {{"name", "Api"}}).ok);
  auto created = s.call("run_macro", run_args("create_cache('gc1a', 'Eins') set_user_flag('GC1A', true)\n"
                                              "add_waypoint('GC1A', {lat = 1, lon = 2})",
                                              false));
  ASSERT_TRUE(created.ok) << created.error();
  EXPECT_EQ(created.value["success"], true) << created.value.dump();
  EXPECT_EQ(created.value["changedGcCodes"], json::array({"GC1A"}));

  auto dry = s.call("run_macro", run_args("set_name('GC1A', 'Anders') delete_cache('GC1A')", true));
  ASSERT_TRUE(dry.ok);
  EXPECT_EQ(dry.value["deletedGcCodes"], json::array({"GC1A"}));

  auto refused = s.call("run_macro", run_args("sql_query('WITH x AS (SELECT 1) DELETE FROM caches')", false));
  ASSERT_TRUE(refused.ok);
  EXPECT_EQ(refused.value["error"],
            "sql_query() erlaubt aus Sicherheitsgründen nur lesende SELECT/WITH-Abfragen.");

  auto read = s.call("run_macro",
                     run_args("local c = get_cache('gc1a') print(c.name, c.user_flag, c.waypoint_count)\n"
                              "print(sql_query('SELECT COUNT(*) AS n FROM caches')[1].n)",
                              false));
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.value["output"], json::array({"Eins\ttrue\t1", "1"}));

  auto bad = s.call("run_macro", run_args("set_name('GC1A', '  ')", false));
  ASSERT_TRUE(bad.ok);
  EXPECT_EQ(bad.value["error"], "set_name(): Cache-Name darf nicht leer sein.");
  EXPECT_EQ(bad.value["errorLine"], 1);
}

}  // namespace
}  // namespace trevanto::testing

// Macro commands through the real trevanto-cmd: a run against a created database, the error log entry of
// a failed run, and the macro files in the data folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/cmd_session.h"

namespace trevanto::testing {
namespace {

using nlohmann::json;

// json::array() states an empty list explicitly, as a bare {} would not produce an array.
json run_args(const std::string& code, bool dry_run) {
  return {{"code", code},
          {"dryRun", dry_run},
          {"filteredGcCodes", {"GC2", "GC1"}},
          {"selectedGcCodes", json::array()}};
}

TEST(MacroCmd, RunLogAndFiles) {
  CmdSession s;
  // With no database open the call itself fails, unlike a script error further down.
  auto none = s.call("run_macro", run_args("", false));
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error(),
            "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");

  ASSERT_TRUE(s.call("create_database", {{"name", "Tour"}}).ok);
  auto run = s.call("run_macro", run_args("print('Hallo', distance_km(0, 0, 0, 0))\ndebug('x')", false));
  ASSERT_TRUE(run.ok) << run.error();
  EXPECT_EQ(run.value["success"], true);
  EXPECT_EQ(run.value["output"], json::array({"Hallo\t0.0", "[Zeile 2] x"}));

  auto failed = s.call("run_macro", run_args("local a = 1\n\nos.execute('ls')", true));
  ASSERT_TRUE(failed.ok);
  EXPECT_EQ(failed.value["error"], "attempt to call a nil value (field 'execute')");
  EXPECT_EQ(failed.value["errorLine"], 3);

  // The new data folder has no macros yet, so listing supplies the example.
  auto listed = s.call("list_macros");
  ASSERT_TRUE(listed.ok);
  ASSERT_EQ(listed.value.size(), 1u);
  EXPECT_EQ(listed.value[0]["name"], "Beispiel_Makro");
  auto saved = s.call("save_macro", {{"name", "Nord/Süd"}, {"code", "print(1)"}});
  ASSERT_TRUE(saved.ok);
  EXPECT_EQ(saved.value["path"], (s.data_dir() / "macros" / "Nord_Süd.lua").string());

  // The session is closed before its log is read.
  s.close();
  std::ifstream in(s.data_dir() / "error.log");
  std::stringstream log;
  log << in.rdbuf();
  // The entry carries the dry-run tag and the script line.
  EXPECT_NE(log.str().find("[macro.dry_run] Zeile 3: attempt to call a nil value (field 'execute')"),
            std::string::npos)
      << log.str();
  // The refused call from the start, made without a database, leaves no entry.
  EXPECT_EQ(log.str().find("Keine aktive Datenbank"), std::string::npos);
}

}  // namespace
}  // namespace trevanto::testing

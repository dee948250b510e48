// The pocket-query housekeeping settings commands: through the real trevanto-cmd binary without a
// database, and in-process on a real database file.
#include <gtest/gtest.h>

#include <functional>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/headless_app.h"
#include "db/schema.h"
#include "sites/pq/pq_settings.h"
#include "support/cmd_session.h"
#include "support/temp_dir.h"
#include "wiring/setup.h"

namespace trevanto::sites {
namespace {

using app::Outcome;
using nlohmann::json;

TEST(PqSettingsCmd, WithoutAnOpenDatabase) {
  testing::CmdSession s;
  auto answer = s.call("get_pq_housekeeping_settings");
  EXPECT_EQ(answer.error(),
            "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
  answer = s.call("save_pq_housekeeping_settings", {{"settings", json::object()}});
  EXPECT_EQ(answer.error(),
            "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
  answer = s.call("save_pq_housekeeping_settings", {{"settings", {{"markUserField", 256}}}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.error().find("invalid args `settings`"), std::string::npos) << answer.error();
}

class PqSettingsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    wiring::setup_core(app, dir.path());
    register_pq_settings_commands(dispatcher);
    app::AppState* state = app::get_app_state(app);
    std::lock_guard lock(state->mutex);
    state->record.connection = db::open_connection(dir / "databases" / "test.db");
    db::init_schema(app::active_connection(state->record));
    state->record.active_db_path = (dir / "databases" / "test.db").string();
  }
  Outcome call(const std::string& name, json args = json::object()) {
    return app::call_and_wait(dispatcher, app, name, std::move(args));
  }
  void store_raw(const std::string& key, const std::string& sql_value) {
    app::AppState* state = app::get_app_state(app);
    std::lock_guard lock(state->mutex);
    std::string sql =
        "INSERT OR REPLACE INTO metadata (key, value) VALUES ('" + key + "', " + sql_value + ")";
    ASSERT_EQ(sqlite3_exec(app::active_connection(state->record), sql.c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
  }

  testing::TempDir dir;
  app::HeadlessApp app;
  app::Dispatcher dispatcher;
};

TEST_F(PqSettingsCommands, PqSettingsDefaultsAndStoredValues) {
  const std::string defaults =
      R"({"nameInclude":"","nameExclude":"","archiveMissing":false,"markMissing":false,"markUserField":1,)"
      R"("markValue":"","moveFoundToDb":false,"moveFoundTargetDb":"","deleteFound":false,)"
      R"("excludeOwnCaches":false,"skipOwnCachesOnImport":false})";
  EXPECT_EQ(call("get_pq_housekeeping_settings").text, defaults);
  for (std::string stored :
       {"'no json'", "'{\"markUserField\": 2} x'", "'{\"archiveMissing\": 1}'",
        "'{\"nameInclude\": \"a\", \"nameInclude\": \"b\"}'", "'{\"markUserField\": 300}'"}) {
    store_raw("pq_housekeeping_settings", stored);
    EXPECT_EQ(call("get_pq_housekeeping_settings").text, defaults) << stored;
  }
  store_raw("pq_housekeeping_settings", "'{\"markUserField\": 7, \"nameInclude\": \"  PQ \", \"foo\": 1}'");
  auto got = json::parse(call("get_pq_housekeeping_settings").text);
  EXPECT_EQ(got["markUserField"], 1);
  EXPECT_EQ(got["nameInclude"], "  PQ ");
  store_raw("pq_housekeeping_settings", "'[\"inc\", \"exc\", true, false, 3]'");
  got = json::parse(call("get_pq_housekeeping_settings").text);
  EXPECT_EQ(got["nameExclude"], "exc");
  EXPECT_EQ(got["markUserField"], 3);
  store_raw("pq_housekeeping_settings", "X'4142'");
  auto failed = call("get_pq_housekeeping_settings");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text.rfind("PQ-Einstellungen konnten nicht geladen werden: ", 0), 0u) << failed.text;
}

TEST_F(PqSettingsCommands, PqSettingsSaveNormalises) {
  struct Case {
    json sent;
    std::function<void(const json&)> check;
  } cases[] = {
      {{{"markUserField", 7}}, [](const json& a) { EXPECT_EQ(a["markUserField"], 4); }},
      {{{"markUserField", 0}}, [](const json& a) { EXPECT_EQ(a["markUserField"], 1); }},
      {{{"markUserField", 3}}, [](const json& a) { EXPECT_EQ(a["markUserField"], 3); }},
      {{{"moveFoundToDb", true}, {"deleteFound", true}},
       [](const json& a) {
         EXPECT_EQ(a["moveFoundToDb"], false);
         EXPECT_EQ(a["deleteFound"], true);
       }},
      {{{"moveFoundToDb", true}, {"moveFoundTargetDb", "  /db/x.db "}},
       [](const json& a) {
         EXPECT_EQ(a["moveFoundToDb"], true);
         EXPECT_EQ(a["moveFoundTargetDb"], "/db/x.db");
       }},
      {{{"nameInclude", " a "}, {"nameExclude", "\tb"}, {"markValue", "c\n"}},
       [](const json& a) {
         EXPECT_EQ(a["nameInclude"], "a");
         EXPECT_EQ(a["nameExclude"], "b");
         EXPECT_EQ(a["markValue"], "c");
       }},
  };
  for (const auto& c : cases) {
    auto saved = call("save_pq_housekeeping_settings", {{"settings", c.sent}});
    ASSERT_TRUE(saved.ok) << saved.text;
    c.check(json::parse(saved.text));
    auto got = call("get_pq_housekeeping_settings");
    EXPECT_EQ(got.text, saved.text);  // stored as answered
  }
  // The array form and a wrong type.
  auto saved = call("save_pq_housekeeping_settings", {{"settings", {"x", "y", true}}});
  ASSERT_TRUE(saved.ok) << saved.text;
  EXPECT_EQ(json::parse(saved.text)["archiveMissing"], true);
  auto refused = call("save_pq_housekeeping_settings", {{"settings", {{"deleteFound", "yes"}}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(json::parse(call("get_pq_housekeeping_settings").text)["archiveMissing"], true);
}

}  // namespace
}  // namespace trevanto::sites

// The settings commands through the real trevanto-cmd binary, and the per-database ones on a real
// database file in-process.
#include "app/settings_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/headless_app.h"
#include "app/settings_file.h"
#include "db/schema.h"
#include "support/cmd_session.h"
#include "support/temp_dir.h"
#include "wiring/commands.h"
#include "wiring/setup.h"

namespace trevanto::app {
namespace {

using wiring::register_all_commands;
using wiring::setup_core;

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CmdSession;

// Reads raw bytes, so that tests can compare a settings file byte for byte before and after a
// call. A missing file reads as empty text.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Language and theme are the two keys a save cannot do without. Keys in extra replace these or are
// added, so {"theme", "light"} gives a light theme with language "de".
json minimal_settings(json extra = json::object()) {
  json settings = {{"language", "de"}, {"theme", "dark"}};
  settings.update(extra);
  return {{"settings", settings}};
}

TEST(SettingsCommands, DefaultsOnAFirstStart) {
  CmdSession s;
  auto answer = s.call("get_app_settings");
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, json::parse(R"({"language": "de", "theme": "dark", "checkForUpdates": true,
      "listingBrowser": "internal", "labCacheFinds": 0, "cacherName": null, "homeLat": null, "homeLon": null,
      "gcProfileSyncDismissedName": false, "gcProfileSyncDismissedHome": false, "scrapeFavoritePoints": true,
      "scrapePersonalNote": false})"));
  // Reading the defaults must not create the file; only a save does.
  EXPECT_FALSE(fs::exists(s.data_dir() / "config.json"));
}

// Two processes on one data folder: the one started first keeps what the other saved meanwhile.
TEST(SettingsCommands, AnEarlierProcessKeepsTheSettingsOfALaterOne) {
  testing::TempDir xdg;
  CmdSession early(xdg.path());
  // An answer here shows that early is running, with its settings loaded, before late writes to
  // the same file.
  ASSERT_TRUE(early.call("get_app_settings").ok);
  {
    CmdSession late(xdg.path());
    auto saved = late.call("save_app_settings", minimal_settings({{"theme", "light"}}));
    ASSERT_TRUE(saved.ok) << saved.error();
  }
  // Saving a preset writes the shared settings file again. Early still knows the old dark theme,
  // so writing out its own state unmerged would lose the light one.
  auto preset = early.call("save_filter_preset",
                           {{"preset", {{"id", "f1"}, {"name", "Nah"}, {"filter", {{"maxKm", 5}}}}}});
  ASSERT_TRUE(preset.ok) << preset.error();
  const json file = json::parse(read_all(early.data_dir() / "config.json"));
  EXPECT_EQ(file["theme"], "light");
  EXPECT_EQ(file["saved_filters"].size(), 1u);
  // Saving the whole settings form again changes only what this process changed: the theme stays.
  auto mine = early.call("save_app_settings", minimal_settings({{"language", "en"}}));
  ASSERT_TRUE(mine.ok) << mine.error();
  EXPECT_EQ(json::parse(read_all(early.data_dir() / "config.json"))["theme"], "light");
  EXPECT_EQ(json::parse(read_all(early.data_dir() / "config.json"))["language"], "en");
}

// Two processes save different settings 200 times each at the same time, each sending its whole settings
// object as the page does (the one its last save answered). Nothing either saved is lost, and each answer
// is the settings as stored.
TEST(SettingsCommands, TwoProcessesSavingAtOnceLoseNothing) {
  testing::TempDir xdg;
  CmdSession a(xdg.path()), b(xdg.path());
  constexpr int kSaves = 200;
  // Returns the error text, or an empty string on success, so the outcome can be checked in the
  // main thread. Each session is used by one thread only while the two loops run.
  const auto run = [](CmdSession& s, const std::function<void(json&, int)>& change) {
    auto got = s.call("get_app_settings");
    json page = got.value;
    for (int i = 0; i < kSaves; ++i) {
      // Changes just its own fields in the whole object last answered. The other process's fields
      // go along with values that may be out of date by now.
      change(page, i);
      auto saved = s.call("save_app_settings", {{"settings", page}});
      if (!saved.ok) return saved.error();
      // What the page does with the answer.
      page = saved.value;
    }
    return std::string();
  };
  // std::launch::async forces a thread of its own; a deferred call would run only at get() and the
  // two loops would not overlap.
  auto names = std::async(std::launch::async, [&] {
    return run(a, [](json& page, int i) { page["cacherName"] = "Cacher " + std::to_string(i); });
  });
  auto homes = std::async(std::launch::async, [&] {
    return run(b, [](json& page, int i) {
      // The last round has i = 199, so 50 + 0.199 = 50.199 is the value that must be in the file
      // at the end.
      page["homeLat"] = 50 + i / 1000.0;
      page["homeLon"] = 8.5;
    });
  });
  EXPECT_EQ(names.get(), "");
  EXPECT_EQ(homes.get(), "");
  const json file = json::parse(read_all(a.data_dir() / "config.json"));
  // The file uses snake_case keys where the page uses camelCase: cacherName is stored as
  // cacher_name.
  EXPECT_EQ(file["cacher_name"], "Cacher 199");
  EXPECT_DOUBLE_EQ(file["home_lat"].get<double>(), 50.199);
  EXPECT_DOUBLE_EQ(file["home_lon"].get<double>(), 8.5);
  // A further save from either side answers both fields as stored.
  for (CmdSession* s : {&a, &b}) {
    auto page = s->call("get_app_settings").value;
    auto saved = s->call("save_app_settings", {{"settings", page}});
    ASSERT_TRUE(saved.ok) << saved.error();
    EXPECT_EQ(saved.value["cacherName"], "Cacher 199");
    EXPECT_DOUBLE_EQ(saved.value["homeLat"].get<double>(), 50.199);
  }
}

// A save answers what the file holds, not the process's own stale object: the page then takes it.
TEST(SettingsCommands, ASaveAnswersTheSettingsAsStored) {
  testing::TempDir xdg;
  CmdSession early(xdg.path()), late(xdg.path());
  json page = early.call("get_app_settings").value;
  ASSERT_EQ(page["language"], "de");
  json other = late.call("get_app_settings").value;
  other["language"] = "en";
  ASSERT_TRUE(late.call("save_app_settings", {{"settings", other}}).ok);

  // The page object still says "de" although late has stored "en". Only the name differs from what
  // early knew, so only the name may be written.
  page["cacherName"] = "Ich";
  auto saved = early.call("save_app_settings", {{"settings", page}});
  ASSERT_TRUE(saved.ok) << saved.error();
  EXPECT_EQ(saved.value["language"], "en");
  EXPECT_EQ(saved.value["cacherName"], "Ich");
  // Early must also have taken over the merged settings itself, not just answered them once.
  EXPECT_EQ(early.call("get_app_settings").value, saved.value);
  const json file = json::parse(read_all(early.data_dir() / "config.json"));
  EXPECT_EQ(file["language"], "en");
  EXPECT_EQ(file["cacher_name"], "Ich");
}

// A settings file that cannot be written is a failure, not a silent success.
TEST(SettingsCommands, SaveFailsWhenTheFileCannotBeWritten) {
  CmdSession s;
  fs::create_directories(s.data_dir() / "config.json");  // a folder where the file belongs
  auto answer = s.call("save_app_settings", minimal_settings({{"theme", "light"}}));
  ASSERT_FALSE(answer.ok);
  // A prefix test: rfind from position 0 finds the text only at the start. The cause that follows
  // depends on the system and is left open.
  EXPECT_EQ(answer.error().rfind("Einstellungen konnten nicht gespeichert werden: ", 0), 0u)
      << answer.error();
}

TEST(SettingsCommands, SaveNormalisesAndPersists) {
  CmdSession s;
  // "EN", "Light" and "System" are not the allowed words, since case counts, and fall back to the
  // defaults. The home values sit on the edges of their ranges, 4294967295 is the largest 32-bit
  // unsigned number, and the unknown key is ignored.
  auto answer = s.call("save_app_settings", {{"settings",
                                              {{"language", "EN"},
                                               {"theme", "Light"},
                                               {"listingBrowser", "System"},
                                               {"cacherName", "  Trevanto Fan \t"},
                                               {"homeLat", 90},
                                               {"homeLon", -180},
                                               {"labCacheFinds", 4294967295u},
                                               {"unknownKey", [] { return json::array(); }()},
                                               {"scrapePersonalNote", true}}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["language"], "de");
  EXPECT_EQ(answer.value["theme"], "dark");
  EXPECT_EQ(answer.value["listingBrowser"], "internal");
  EXPECT_EQ(answer.value["cacherName"], "Trevanto Fan");
  EXPECT_EQ(answer.value["homeLat"], 90.0);
  EXPECT_EQ(answer.value["homeLon"], -180.0);
  EXPECT_EQ(answer.value["labCacheFinds"], 4294967295u);
  EXPECT_EQ(answer.value["scrapePersonalNote"], true);
  // The answer of the save and a later read must agree, so the normalised values are what the
  // process keeps.
  EXPECT_EQ(s.call("get_app_settings").value, answer.value);

  std::string file = read_all(s.data_dir() / "config.json");
  // The whole numbers sent are stored as floating point, 90 as 90.0, one key per line with an
  // indent of two blanks.
  EXPECT_NE(file.find("  \"home_lat\": 90.0,\n  \"home_lon\": -180.0,\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"cacher_name\": \"Trevanto Fan\""), std::string::npos);

  // The allowed words themselves are stored; a later start reads them back.
  answer = s.call(
      "save_app_settings",
      {{"settings",
        {{"language", "en"}, {"theme", "system"}, {"listingBrowser", "system"}, {"cacherName", "   "}}}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value["language"], "en");
  EXPECT_EQ(answer.value["theme"], "system");
  EXPECT_EQ(answer.value["listingBrowser"], "system");
  // A name made of blanks is trimmed to nothing and counts as no name.
  EXPECT_TRUE(answer.value["cacherName"].is_null());
  s.close();
  // A new process on the same data folder has only the file to read from, so this proves the
  // values were written.
  CmdSession again(s.xdg_data_home());
  EXPECT_EQ(again.call("get_app_settings").value, answer.value);
}

TEST(SettingsCommands, MissingKeysTakeDefaults) {
  CmdSession s;
  s.call(
      "save_app_settings",
      minimal_settings({{"checkForUpdates", false}, {"scrapeFavoritePoints", false}, {"cacherName", "x"}}));
  // Only language and theme are sent this time. A save replaces the whole settings object, so the
  // false flags and the name from the first save go back to their defaults instead of staying.
  auto answer = s.call("save_app_settings", minimal_settings());
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["checkForUpdates"], true);
  EXPECT_EQ(answer.value["listingBrowser"], "internal");
  EXPECT_EQ(answer.value["labCacheFinds"], 0);
  EXPECT_TRUE(answer.value["cacherName"].is_null());
  EXPECT_TRUE(answer.value["homeLat"].is_null());
  EXPECT_EQ(answer.value["scrapeFavoritePoints"], true);
  EXPECT_EQ(answer.value["gcProfileSyncDismissedName"], false);
}

TEST(SettingsCommands, HomeRule) {
  // Latitude may run from -90 to 90 and longitude from -180 to 180, both ends included. The pair
  // is kept or dropped as one: 52.0 without a longitude leaves both null.
  struct Case {
    json lat, lon;
    bool kept;
  } cases[] = {{90, -180, true},   {-90, 180, true},       {52.5, 13.4, true},    {90.5, 0, false},
               {0, 180.01, false}, {52.0, nullptr, false}, {nullptr, 13.0, false}};
  CmdSession s;
  for (const auto& c : cases) {
    json extra = json::object();
    // A null in the table means the key is left out, so the last two rows test a missing half and
    // not an explicit null.
    if (!c.lat.is_null()) extra["homeLat"] = c.lat;
    if (!c.lon.is_null()) extra["homeLon"] = c.lon;
    auto answer = s.call("save_app_settings", minimal_settings(extra));
    ASSERT_TRUE(answer.ok) << answer.error();
    if (c.kept) {
      // The table holds whole numbers such as 90; both sides are compared as double.
      EXPECT_EQ(answer.value["homeLat"], c.lat.get<double>());
      EXPECT_EQ(answer.value["homeLon"], c.lon.get<double>());
    } else {
      EXPECT_TRUE(answer.value["homeLat"].is_null()) << extra;
      EXPECT_TRUE(answer.value["homeLon"].is_null()) << extra;
    }
  }
}

TEST(SettingsCommands, RejectedSavesStoreNothing) {
  CmdSession s;
  // Stores a theme other than the default. Most bad calls below carry "dark", so one that got
  // through even partly would show in the final checks.
  ASSERT_TRUE(s.call("save_app_settings", minimal_settings({{"theme", "light"}})).ok);
  std::string before = read_all(s.data_dir() / "config.json");
  // These cover a missing required key, a negative, fractional, too large (4294967296 is one above
  // the limit) or quoted number, wrong types, and a settings argument that is no object or is
  // absent.
  const json bad[] = {
      {{"settings", {{"language", "de"}}}},
      {{"settings", {{"theme", "dark"}}}},
      minimal_settings({{"labCacheFinds", -1}}),
      minimal_settings({{"labCacheFinds", 2.5}}),
      minimal_settings({{"labCacheFinds", 4294967296u}}),
      minimal_settings({{"labCacheFinds", "3"}}),
      minimal_settings({{"checkForUpdates", 1}}),
      minimal_settings({{"homeLat", "52"}}),
      minimal_settings({{"cacherName", 5}}),
      minimal_settings({{"language", nullptr}}),
      {{"settings", "de"}},
      json::object(),
  };
  for (const auto& args : bad) {
    auto answer = s.call("save_app_settings", args);
    EXPECT_FALSE(answer.ok) << args;
    EXPECT_NE(answer.error().find("save_app_settings"), std::string::npos) << answer.error();
    EXPECT_NE(answer.error().find("settings"), std::string::npos) << answer.error();
  }
  EXPECT_EQ(s.call("get_app_settings").value["theme"], "light");
  // Byte equality: a rejected save may not even rewrite the file in another layout.
  EXPECT_EQ(read_all(s.data_dir() / "config.json"), before);
}

TEST(SettingsCommands, StoredTextsAreAnsweredAsTheyStand) {
  testing::TempDir xdg;
  fs::create_directories(xdg / "com.trevanto.app");
  // Written before the session starts, so the process meets these values on its first load.
  std::ofstream(xdg / "com.trevanto.app" / "config.json")
      << R"({"language": "fr", "theme": "purple", "home_lat": 95, "home_lon": 10})";
  CmdSession s(xdg.path());
  auto answer = s.call("get_app_settings");
  // Loading does not check language and theme against the allowed words; only a save does, as the
  // end of this test shows.
  EXPECT_EQ(answer.value["language"], "fr");
  EXPECT_EQ(answer.value["theme"], "purple");
  // The home rule does apply to stored values: latitude 95 is out of range, and the valid
  // longitude is dropped with it.
  EXPECT_TRUE(answer.value["homeLat"].is_null());
  EXPECT_TRUE(answer.value["homeLon"].is_null());
  answer = s.call("save_app_settings", {{"settings", {{"language", "fr"}, {"theme", "purple"}}}});
  EXPECT_EQ(answer.value["language"], "de");
  EXPECT_EQ(answer.value["theme"], "dark");
}

// Builds the full argument object of save_filter_preset. Without a filter an empty object is sent,
// because the key itself is required.
json preset(const std::string& id, const std::string& name, json filter = json::object()) {
  return {{"preset", {{"id", id}, {"name", name}, {"filter", filter}}}};
}

// Keeps the order of the list, so the result can be used to check sorting.
std::vector<std::string> names_of(const json& list) {
  std::vector<std::string> names;
  for (const auto& item : list) names.push_back(item["name"]);
  return names;
}

TEST(FilterPresets, SaveSortsByNameAndPersists) {
  CmdSession s;
  EXPECT_EQ(s.call("get_saved_filters").value, json::array());
  // The nested array checks that filters come back whole: object keys are sorted, but 3 stays
  // before 1.
  s.call("save_filter_preset", preset("flt_1", "b", {{"z", 1}, {"a", {3, 1}}}));
  s.call("save_filter_preset", preset("flt_2", "A"));
  auto answer = s.call("save_filter_preset", preset("flt_3", "  c  "));
  ASSERT_TRUE(answer.ok) << answer.error();
  // The name "  c  " was stored without its outer blanks.
  EXPECT_EQ(names_of(answer.value), (std::vector<std::string>{"A", "b", "c"}));
  EXPECT_EQ(answer.value[1]["filter"], json::parse(R"({"a": [3, 1], "z": 1})"));
  EXPECT_EQ(s.call("get_saved_filters").value, answer.value);
  std::string file = read_all(s.data_dir() / "config.json");
  // Checks the file text itself, since a parsed object would be sorted anyway.
  EXPECT_LT(file.find("\"a\": ["), file.find("\"z\": 1"));

  s.close();
  CmdSession again(s.xdg_data_home());
  EXPECT_EQ(again.call("get_saved_filters").value, answer.value);
}

TEST(FilterPresets, SortUsesFullLowerCaseAndIsStable) {
  // Lowering "İ" gives a plain "i" followed by a combining dot, so "İx" sorts before "zebra". Left
  // as it is, it would begin with byte 0xC4 and land after "ähnlich", which begins with 0xC3.
  std::vector<SavedFilter> list{{"1", "Zebra", {}}, {"2", "ähnlich", {}}, {"3", "ABC", {}},
                                {"4", "abc", {}},   {"5", "Ab", {}},      {"6", "İx", {}}};
  sort_saved_filters(list);
  std::vector<std::string> ids;
  for (const auto& f : list) ids.push_back(f.id);
  // "ab" < "abc" (prefix first) ; "ABC" and "abc" keep their order; "i̇x" < "zebra" < "ähnlich" (bytes).
  EXPECT_EQ(ids, (std::vector<std::string>{"5", "3", "4", "6", "1", "2"}));
}

TEST(FilterPresets, MatchingByIdOrNameUpdatesInPlace) {
  CmdSession s;
  s.call("save_filter_preset", preset("flt_1", "Mystery", {{"t", 1}}));
  s.call("save_filter_preset", preset("flt_2", "Tradis", {{"t", 2}}));
  // Same name in other ASCII case, new id: replaces name and filter, keeps the id.
  auto answer = s.call("save_filter_preset", preset("flt_new", "MYSTERY", {{"t", 3}}));
  // Still two: the match by name replaced the entry instead of adding a third. The assert also
  // guards the indexes below.
  ASSERT_EQ(answer.value.size(), 2u);
  EXPECT_EQ(answer.value[0]["id"], "flt_1");
  EXPECT_EQ(answer.value[0]["name"], "MYSTERY");
  EXPECT_EQ(answer.value[0]["filter"], json({{"t", 3}}));
  // Same id, new name: renamed.
  answer = s.call("save_filter_preset", preset("flt_2", "Andere", {{"t", 4}}));
  ASSERT_EQ(answer.value.size(), 2u);
  // The renamed preset moves to the front, as the list is sorted again after each change: "Andere"
  // comes before "MYSTERY".
  EXPECT_EQ(answer.value[0]["id"], "flt_2");
  EXPECT_EQ(answer.value[0]["name"], "Andere");
  // A non-ASCII letter in other case is a different name.
  answer = s.call("save_filter_preset", preset("flt_3", "ÄRGER"));
  s.call("save_filter_preset", preset("flt_4", "ärger"));
  // Two presets from before plus both spellings. Folding case beyond ASCII when matching would
  // leave three.
  EXPECT_EQ(s.call("get_saved_filters").value.size(), 4u);
}

TEST(FilterPresets, NewIds) {
  CmdSession s;
  // Taken before and after the call, the two times bracket the moment at which the command builds
  // its id.
  auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  auto answer = s.call("save_filter_preset", preset("   ", "Eins"));
  auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  std::string id = answer.value[0]["id"];
  ASSERT_EQ(id.rfind("flt_", 0), 0u) << id;
  // Skips the four characters of "flt_"; the rest is the time in milliseconds since the epoch.
  long long ms = std::stoll(id.substr(4));
  EXPECT_GE(ms, before);
  EXPECT_LE(ms, after);
  // Only an id that is entirely blank is replaced. Any other is kept exactly, outer blanks
  // included, whereas names are trimmed.
  answer = s.call("save_filter_preset", preset(" id with blanks ", "Zwei"));
  EXPECT_EQ(answer.value[1]["id"], " id with blanks ");
}

TEST(FilterPresets, ErrorsChangeNothing) {
  CmdSession s;
  s.call("save_filter_preset", preset("flt_1", "Eins"));
  std::string before = read_all(s.data_dir() / "config.json");
  // A name that is blank after trimming gives a message meant for the user, unlike the argument
  // errors below, which name the argument.
  auto answer = s.call("save_filter_preset", preset("flt_2", " \t "));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error(), "Bitte einen Filternamen eingeben.");
  // In turn: no filter, an id that is a number, and no preset at all.
  for (const json& args : {json{{"preset", {{"id", "x"}, {"name", "n"}}}},
                           json{{"preset", {{"id", 1}, {"name", "n"}, {"filter", 1}}}}, json::object()}) {
    answer = s.call("save_filter_preset", args);
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.error().find("preset"), std::string::npos) << answer.error();
  }
  EXPECT_EQ(read_all(s.data_dir() / "config.json"), before);
  EXPECT_EQ(s.call("get_saved_filters").value.size(), 1u);
}

TEST(FilterPresets, DeleteRemovesEveryMatchAndAlwaysRewrites) {
  CmdSession s;
  s.call("save_filter_preset", preset("a", "Eins"));
  s.call("save_filter_preset", preset("b", "Zwei"));
  // With the file gone, its return after the next call proves that it was written, even though the
  // unknown id removes nothing.
  fs::remove(s.data_dir() / "config.json");
  auto answer = s.call("delete_filter_preset", {{"id", "unknown"}});
  ASSERT_TRUE(answer.ok);
  // Both presets come from what the process holds in memory; the missing file does not empty the
  // list.
  EXPECT_EQ(answer.value.size(), 2u);
  EXPECT_TRUE(fs::exists(s.data_dir() / "config.json"));
  answer = s.call("delete_filter_preset", {{"id", "a"}});
  EXPECT_EQ(names_of(answer.value), std::vector<std::string>{"Zwei"});
  EXPECT_EQ(s.call("get_saved_filters").value, answer.value);
  // Without an id the call is refused, not treated as matching nothing.
  EXPECT_FALSE(s.call("delete_filter_preset").ok);
}

TEST(DatabaseSettings, WithoutAnOpenDatabase) {
  CmdSession s;
  // Reading without a database answers null, so the page can use its own columns. Writing has
  // nowhere to go and fails.
  auto answer = s.call("get_table_columns");
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
  answer = s.call("save_table_columns", {{"configJson", "[]"}});
  EXPECT_EQ(answer.error(), "Keine aktive Datenbank geöffnet.");
  EXPECT_FALSE(s.call("save_table_columns").ok);
}

// ---- per-database settings on a real database file, through the dispatcher ----

class WithDatabase : public ::testing::Test {
 protected:
  // The order matters: setup_core must run before the state can be fetched, and the connection
  // must be open before the schema is created on it. The lock is held while connection and path
  // are set, so that the two change together.
  void SetUp() override {
    setup_core(app, dir.path());
    register_all_commands(dispatcher);
    AppState* state = get_app_state(app);
    std::lock_guard lock(state->mutex);
    state->record.connection = db::open_connection(dir / "databases" / "test.db");
    db::init_schema(active_connection(state->record));
    state->record.active_db_path = (dir / "databases" / "test.db").string();
  }
  // The outcome's text is the raw JSON of the answer or the error message, so tests parse it where
  // they need a value.
  Outcome call(const std::string& name, json args = json::object()) {
    return call_and_wait(dispatcher, app, name, std::move(args));
  }
  // Writes past the commands to get values into the table that they would not store themselves.
  // The value is put in as SQL, so a text needs its own quotes and X'..' gives a blob.
  void store_raw(const std::string& key, const std::string& sql_value) {
    AppState* state = get_app_state(app);
    std::lock_guard lock(state->mutex);
    std::string sql =
        "INSERT OR REPLACE INTO metadata (key, value) VALUES ('" + key + "', " + sql_value + ")";
    ASSERT_EQ(sqlite3_exec(active_connection(state->record), sql.c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
  }

  // Members are destroyed in reverse order: the dispatcher goes first, then the app, and the
  // folder holding the open database last.
  testing::TempDir dir;
  HeadlessApp app;
  Dispatcher dispatcher;
};

// The page's argument text reaches the record readers, so a repeated key inside a record is refused.
TEST_F(WithDatabase, RepeatedKeyInARecordIsRefused) {
  // Turns the callback answer into a future. A promise can be set only once, so a second answer to
  // the same call would throw.
  struct Reply : app::Reply {
    std::promise<std::pair<bool, std::string>> done;
    void resolve(std::string text) override { done.set_value({true, std::move(text)}); }
    void reject(std::string text) override { done.set_value({false, std::move(text)}); }
  };
  auto send = [&](const std::string& name, const std::string& args_text) {
    auto reply = std::make_shared<Reply>();
    auto future = reply->done.get_future();
    Call c;
    c.name = name;
    c.args_text = args_text;
    // Parsing keeps only the last of two equal keys, so args alone cannot show the repetition. The
    // text passed in args_text still can.
    c.args = json::parse(args_text);
    c.app = &app;
    c.reply = reply;
    EXPECT_TRUE(dispatcher.dispatch_command(std::move(c)));
    // Blocks until the command has called resolve or reject.
    return future.get();
  };
  auto [ok, text] =
      send("save_app_settings", R"({"settings": {"language": "en", "theme": "dark", "language": "de"}})");
  EXPECT_FALSE(ok);
  EXPECT_NE(text.find("duplicate field `language`"), std::string::npos) << text;
  // The repeated key may stand anywhere in the record; here other keys lie between the two ids.
  std::tie(ok, text) =
      send("save_filter_preset", R"({"preset": {"id": "a", "name": "n", "filter": 1, "id": "b"}})");
  EXPECT_FALSE(ok) << text;
  std::tie(ok, text) =
      send("save_filter_preset", R"({"preset": {"id": "a", "name": "n", "filter": {"k": 1, "k": 2}}})");
  EXPECT_TRUE(ok) << text;  // inside the filter value the last one wins
  EXPECT_EQ(json::parse(text)[0]["filter"], json({{"k", 2}}));
}

TEST_F(WithDatabase, TableColumnsAreStoredAsGiven) {
  EXPECT_EQ(call("get_table_columns").text, "null");
  // Text that is not JSON and empty text are taken as well: the command stores the string without
  // parsing it.
  for (std::string text : {std::string("not json {"), std::string(""), std::string(R"([{"id":"gcCode"}])")}) {
    auto saved = call("save_table_columns", {{"configJson", text}});
    ASSERT_TRUE(saved.ok) << saved.text;
    EXPECT_EQ(saved.text, "null");
    auto got = call("get_table_columns");
    ASSERT_TRUE(got.ok);
    // The answer is a JSON string, so it is parsed once to remove the quoting. What is inside
    // stays as it was given.
    EXPECT_EQ(json::parse(got.text), text);
  }
  // A blob in place of text cannot be read back as settings and must give an error, not the bytes
  // "AB".
  store_raw("table_columns", "X'4142'");
  auto got = call("get_table_columns");
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.text.rfind("Spalteneinstellungen ungültig: ", 0), 0u) << got.text;
}

}  // namespace
}  // namespace trevanto::app

namespace trevanto::app {
namespace {

// The per-database settings follow the active database, through trevanto-cmd.
TEST(DatabaseSettings, FollowTheActiveDatabase) {
  CmdSession s;
  auto created = s.call("create_database", {{"name", "Eins"}});
  ASSERT_TRUE(created.ok) << created.error();
  // The path is kept so that this database can be opened again after a second one has taken over.
  std::string first = created.value["activePath"];
  ASSERT_TRUE(s.call("save_table_columns", {{"configJson", "{\"cols\": [1]}"}}).ok);
  auto pq = s.call(
      "save_pq_housekeeping_settings",
      {{"settings",
        {{"nameInclude", " Tour "}, {"markUserField", 9}, {"moveFoundToDb", true}, {"deleteFound", true}}}});
  ASSERT_TRUE(pq.ok) << pq.error();
  // The answer shows the settings after normalising: the name is trimmed, field 9 is brought down
  // to 4, and moveFoundToDb comes back false though it was sent as true along with deleteFound.
  EXPECT_EQ(pq.value["nameInclude"], "Tour");
  EXPECT_EQ(pq.value["markUserField"], 4);
  EXPECT_EQ(pq.value["moveFoundToDb"], false);

  ASSERT_TRUE(s.call("create_database", {{"name", "Zwei"}}).ok);
  // The new database has no columns stored, so null shows that the value belongs to the first
  // database and not to the app.
  EXPECT_TRUE(s.call("get_table_columns").value.is_null());
  EXPECT_EQ(s.call("get_pq_housekeeping_settings").value["nameInclude"], "");

  ASSERT_TRUE(s.call("open_database", {{"path", first}}).ok);
  EXPECT_EQ(s.call("get_table_columns").value, "{\"cols\": [1]}");
  // Compared with the normalised answer of the save, so these are the values that reached the
  // database.
  EXPECT_EQ(s.call("get_pq_housekeeping_settings").value, pq.value);
  s.close();

  // A later start reopens the active database: the settings are there again.
  CmdSession again(s.xdg_data_home());
  EXPECT_EQ(again.call("get_table_columns").value, "{\"cols\": [1]}");
  EXPECT_EQ(again.call("get_pq_housekeeping_settings").value, pq.value);
}

TEST(Setup, ReopensTheStoredActiveDatabaseAndRewritesTheSettingsFile) {
  testing::TempDir xdg;
  std::string path;
  {
    CmdSession s(xdg.path());
    // Opening the first database again after creating a second makes it the active one, so the
    // active path is not simply the last one created.
    path = s.call("create_database", {{"name", "Eins"}}).value["activePath"];
    ASSERT_TRUE(s.call("create_database", {{"name", "Zwei"}}).ok);
    ASSERT_TRUE(s.call("open_database", {{"path", path}}).ok);
  }
  fs::path config = xdg / "com.trevanto.app" / "config.json";
  // Put another database in front of the recent list by hand; the reopen puts the active one back in front.
  std::string text = read_all(config);
  auto stored = read_persisted_config(text);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->active_db, path);
  HeadlessApp app;
  {
    std::ofstream out(config, std::ios::binary | std::ios::trunc);
    // Dumping the path as JSON adds the quotes and any escapes it needs. The recent list leaves
    // out the active database on purpose, so setup has to add it.
    out << R"({"active_db": )" << json(path).dump()
        << R"(, "recent_dbs": ["/elsewhere.db"], "theme": "light"})";
  }
  // Runs the start-up in the test process on the same data folder, so the state can be inspected
  // directly instead of through commands.
  setup_core(app, xdg / "com.trevanto.app");
  AppState* state = get_app_state(app);
  ASSERT_TRUE(state->record.active_db_path);
  EXPECT_EQ(*state->record.active_db_path, path);
  // The stored path alone is not enough: the database must really have been opened.
  EXPECT_TRUE(active_connection(state->record));
  ASSERT_FALSE(state->record.config.recent_dbs.empty());
  EXPECT_EQ(state->record.config.recent_dbs.front(), path);
  auto rewritten = read_persisted_config(read_all(config));
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(rewritten->active_db, path);
  // The light theme exists only in the text written by hand, so finding it here shows that the
  // rewrite started from the file and kept its other settings.
  EXPECT_EQ(rewritten->theme, "light");
  EXPECT_EQ(rewritten->recent_dbs.front(), path);
}

}  // namespace
}  // namespace trevanto::app

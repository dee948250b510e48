// get_caches and the single-cache read commands through the real trevanto-cmd binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <stdexcept>

#include "db/cache_seed.h"
#include "support/cmd_session.h"

namespace trevanto::db {
namespace {

using nlohmann::json;
using testing::CmdSession;
using namespace testing::seed;

// Writes to the session's database from the test, as another program would.
void seed_sql(const std::filesystem::path& file, const std::string& sql) {
  // Uses a connection of its own beside the one held by the running command. sqlite3_exec runs all
  // statements in `sql` in order and stops at the first that fails.
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open failed");
  // Waits up to 5000 ms for a lock held by the other connection instead of failing at once with
  // SQLITE_BUSY.
  sqlite3_busy_timeout(db, 5000);
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  // The message belongs to SQLite and stays null on success. It is copied first, so that it can be
  // freed and the connection closed before the throw below.
  std::string text = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("seed failed: " + text);
}

// A session with a new database "reading" open, filled by `sql`.
std::filesystem::path open_seeded(CmdSession& s, const std::string& sql) {
  // The command has to run before the seed: it creates the database file that seed_sql then fills,
  // and leaves that database open in the session.
  auto created = s.call("create_database", {{"name", "reading"}});
  if (!created.ok) throw std::runtime_error("create_database: " + created.error());
  auto file = s.data_dir() / "databases" / "reading.db";
  seed_sql(file, sql);
  return file;
}

TEST(CacheReadCmd, WithoutDatabase) {
  CmdSession s;
  auto list = s.call("get_caches");
  ASSERT_TRUE(list.ok) << list.error();
  EXPECT_EQ(list.value, json::array());
  auto detail = s.call("get_cache_detail", {{"gcCode", "GC1"}});
  EXPECT_FALSE(detail.ok);
  EXPECT_EQ(detail.error(), "Keine aktive Datenbank geöffnet.");
  // Without a database these commands answer an empty list, unlike get_cache_detail, which fails.
  for (auto [cmd, key] : {std::pair{"get_cache_logs", "gcCode"},
                          {"get_waypoints", "parentGcCode"},
                          {"get_cache_attributes", "gcCode"}}) {
    auto answer = s.call(cmd, {{key, "GC1"}});
    ASSERT_TRUE(answer.ok) << cmd << ": " << answer.error();
    EXPECT_EQ(answer.value, json::array()) << cmd;
  }
}

TEST(CacheReadCmd, SeededDatabaseAnswersTheExactRecords) {
  CmdSession s;
  open_seeded(s, kSeed);
  auto list = s.call("get_caches");
  ASSERT_TRUE(list.ok) << list.error();
  ASSERT_EQ(list.value.size(), 2u);
  // trevanto-cmd re-reads the answer, so key order is checked on the detail text of the in-process tests;
  // here the values.
  EXPECT_EQ(list.value[0], json::parse(expected_gc1(true).dump()));
  // Writing the expected record out and parsing it again gives both sides the same JSON type,
  // whose comparison ignores key order.
  EXPECT_EQ(list.value[1], json::parse(expected_gc2().dump()));
  auto detail = s.call("get_cache_detail", {{"gcCode", "GC1"}});
  ASSERT_TRUE(detail.ok) << detail.error();
  EXPECT_EQ(detail.value, json::parse(expected_gc1(false).dump()));

  // The lookup respects case: GC1 exists, gc1 does not, and the error repeats the code as it was
  // asked for.
  auto missing = s.call("get_cache_detail", {{"gcCode", "gc1"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error(), "Cache 'gc1' konnte nicht geladen werden: Query returned no rows");
  auto logs = s.call("get_cache_logs", {{"gcCode", "GC1"}});
  ASSERT_TRUE(logs.ok);
  EXPECT_EQ(logs.value.size(), 5u);
  EXPECT_EQ(logs.value[3]["logDate"], "2024-04-30T08:00:00");
  EXPECT_EQ(s.call("get_waypoints", {{"parentGcCode", "GC1"}}).value.size(), 2u);
  EXPECT_EQ(s.call("get_cache_attributes", {{"gcCode", "GC1"}}).value[0]["name"], "Available at all times");
}

// GC3 has the attribute but no logs. GC4 has logs whose insertion order is not their date order:
// the request M2 is inserted after the maintenance M1 but is a month older, so only a comparison
// by date gives false for hasNeedsMaintenance.
TEST(CacheReadCmd, LogSummaryCases) {
  CmdSession s;
  open_seeded(s, std::string(kSeed) + R"sql(
    INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC3', 'needs', 1, 2), ('GC4', 'maintained', 1, 2);
    INSERT INTO cache_attributes (gc_code, attribute_id, inc, name) VALUES ('GC3', 42, 1, 'Needs maintenance');
    INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) VALUES
      ('M1', 'GC4', '2024-02-01', 'Owner Maintenance', 'o', ''), ('M2', 'GC4', '2024-01-01', 'Needs Maintenance', 'n', ''),
      ('M3', 'GC4', '2024-03-01T12:00:00Z', 'Didn''t find it', 'd', '');
  )sql");
  auto list = s.call("get_caches");
  ASSERT_TRUE(list.ok) << list.error();
  ASSERT_EQ(list.value.size(), 4u);
  const json& gc1 = list.value[0];
  EXPECT_EQ(gc1["consecutiveDnfCount"], 2);
  EXPECT_EQ(gc1["lastFoundDate"], "2024-04-30");  // the date-time found log, cut to its date
  const json& gc3 = list.value[2];
  EXPECT_EQ(gc3["hasNeedsMaintenance"], true);  // attribute 42 alone
  EXPECT_EQ(gc3["logCount"], 0);
  const json& gc4 = list.value[3];
  EXPECT_EQ(gc4["hasNeedsMaintenance"], false);  // maintained after the request
  EXPECT_EQ(gc4["consecutiveDnfCount"], 1);
  EXPECT_EQ(gc4["lastLogDate"], "2024-03-01");
  for (const char* code : {"GC1", "GC3", "GC4"}) {
    auto detail = s.call("get_cache_detail", {{"gcCode", code}});
    ASSERT_TRUE(detail.ok) << detail.error();
    // GC2 sits at index 1 and is not asked for, hence the indexes 0, 2 and 3. The std::string
    // makes == compare texts; two char pointers would compare addresses.
    json expected = list.value[code == std::string("GC1") ? 0 : code == std::string("GC3") ? 2 : 3];
    for (const char* key : {"consecutiveDnfCount", "lastFoundDate", "lastLogDate", "hasNeedsMaintenance",
                            "recentLogs", "logCount"})
      EXPECT_EQ(detail.value[key], expected[key]) << code << " " << key;
  }
}

TEST(CacheReadCmd, DamagedRowLeavesTheRestOfTheListAndIsLogged) {
  CmdSession s;
  // SQLite does not convert a blob to a number, so the value stays a blob in lon, the eleventh
  // selected column, which the log reports as index 10.
  open_seeded(s, std::string(kSeed) + "UPDATE caches SET lon = X'00' WHERE gc_code = 'GC2';");
  auto list = s.call("get_caches");
  ASSERT_TRUE(list.ok) << list.error();
  ASSERT_EQ(list.value.size(), 1u);
  EXPECT_EQ(list.value[0]["gcCode"], "GC1");
  // The session ends before its log file is read; data_dir() is still usable afterwards.
  s.close();
  std::ifstream log(s.data_dir() / "error.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_THAT(
      text,
      ::testing::HasSubstr(
          "[cache.list] Cache-Zeile übersprungen: Zeilenfehler: Invalid column type Blob at index: 10"));
  EXPECT_THAT(text, ::testing::HasSubstr("gc_code: GC2"));
}

// A list large enough to be read in parallel slices, written by another connection just before.
TEST(CacheReadCmd, LargeListIsCompleteAndInOrder) {
  // 9001 is prime, so i * 7919 % 9001 gives each number from 1 to 9000 once, in mixed order: i = 1
  // gives GC11EEF, i = 2 the smaller GC11AB5. The list must therefore be sorted, not just returned
  // as inserted. All codes have five hex digits, so text order equals number order.
  CmdSession s;
  open_seeded(s, R"sql(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000)
    INSERT INTO caches (gc_code, name, lat, lon) SELECT printf('GC%X', 0x10000 + i * 7919 % 9001), 'c', 1, 2 FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 18000)
    INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text)
      SELECT 'L' || i, printf('GC%X', 0x10000 + (i % 9000 + 1) * 7919 % 9001), '2024-01-01', 'Found it', 'f', '' FROM n;
  )sql");
  auto list = s.call("get_caches");
  ASSERT_TRUE(list.ok) << list.error();
  ASSERT_EQ(list.value.size(), 9000u);
  // Strictly less also rules out duplicates, for instance a row returned by two slices.
  for (std::size_t i = 1; i < list.value.size(); ++i)
    ASSERT_LT(list.value[i - 1]["gcCode"].get<std::string>(), list.value[i]["gcCode"].get<std::string>());
  // i % 9000 + 1 runs twice through 1 to 9000 for the 18000 logs, so each cache gets two.
  for (const auto& cache : list.value) ASSERT_EQ(cache["logCount"], 2) << cache["gcCode"];
}

}  // namespace
}  // namespace trevanto::db

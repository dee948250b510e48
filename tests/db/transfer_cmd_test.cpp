// transfer_caches_to_database through the real trevanto-cmd binary: copy and move, new and existing
// targets, conflict policies, the exact answers and texts, and faults that must leave the source whole.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/cache_seed.h"
#include "support/cmd_session.h"

namespace trevanto::db {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CmdAnswer;
using testing::CmdSession;

using Rows = std::vector<std::vector<std::string>>;

// Runs one or more statements on a connection of its own, opened and closed within the call, so no
// lock or handle outlives it. SQLITE_OPEN_READWRITE without the create flag makes a missing file
// an error; a mistyped path can't leave a new empty database behind.
void exec_sql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 usually hands out a handle even when it fails, so it has to be closed on
    // this path too; closing a null handle does nothing.
    sqlite3_close(db);
    throw std::runtime_error("open failed: " + file.string());
  }
  // Waits up to 5000 ms for a lock held by another connection before the statement fails as busy.
  sqlite3_busy_timeout(db, 5000);
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  // The message stays null on success and is SQLite's own allocation on failure, so it is copied
  // before being freed. The throw comes last, after message and connection are released.
  std::string text = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("SQL failed: " + text);
}

// Every row of the query, each column as text ("NULL" for NULL, "blob" for a blob).
Rows query(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // Read-only, so a check can't alter the database it is checking.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("open failed: " + file.string());
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    // sqlite3_errmsg points into memory of the connection, so the text has to be copied before the
    // close.
    std::string text = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error("prepare failed: " + text);
  }
  Rows rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      // The type is asked for before sqlite3_column_text, because a text conversion may change
      // what sqlite3_column_type reports. Numbers come back as SQLite's text form, which is why
      // the tests compare with "2" or "519.5".
      int type = sqlite3_column_type(stmt, i);
      if (type == SQLITE_NULL)
        row.emplace_back("NULL");
      else if (type == SQLITE_BLOB)
        row.emplace_back("blob");
      else
        row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
    }
    rows.push_back(std::move(row));
  }
  // The statement goes first: sqlite3_close refuses to close a connection that still has
  // unfinalized statements.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// First column of the first row. A query without rows throws std::out_of_range through at(), so a
// missing row ends the test instead of comparing as an empty text.
std::string scalar(const fs::path& file, const std::string& sql) { return query(file, sql).at(0).at(0); }

// The row id is left out on purpose: each database numbers its own rows, so the same cache can
// have different ids in source and target. Naming the columns also fixes their order, which SELECT
// * would leave to the table.
constexpr const char* kCacheColumns =
    "gc_code, cache_id, name, cache_type, container, difficulty, terrain, favorite_points, lat, lon, "
    "has_corrected_coords, orig_lat, orig_lon, placed_by, owner, owner_id, placed_date, country, state, "
    "available, archived, found, found_date, short_description, short_description_html, long_description, "
    "long_description_html, encoded_hints, url, gpx_desc, sym, user_data_1, user_data_2, user_data_3, "
    "user_data_4, imported_at, elevation, found_log_id, user_flag, personal_note";

// Everything a cache owns, in a stable order, for comparing two databases.
Rows cache_state(const fs::path& file, const std::string& code) {
  Rows out;
  // Each query's rows are closed by a "--" row, so a row missing from one table can't be made up
  // for by an extra one in the next. A code without any rows gives four "--" rows, not an empty
  // result; two absent caches therefore compare equal.
  auto add = [&](const std::string& sql) {
    for (auto& row : query(file, sql)) out.push_back(std::move(row));
    out.push_back({"--"});
  };
  // The code is pasted between quotes without escaping, so it must not contain a single quote
  // itself.
  add(fmt::format("SELECT {} FROM caches WHERE gc_code = '{}'", kCacheColumns, code));
  add(fmt::format(
      "SELECT attribute_id, inc, name FROM cache_attributes WHERE gc_code = '{}' ORDER BY attribute_id",
      code));
  add(fmt::format(
      "SELECT log_id, gc_code, log_date, log_type, finder, finder_id, text, encoded, log_lat, log_lon "
      "FROM cache_logs WHERE gc_code = '{}' ORDER BY log_id",
      code));
  add(fmt::format(
      "SELECT code, parent_gc_code, prefix, name, waypoint_type, lat, lon, comment, url, updated_at "
      "FROM waypoints WHERE parent_gc_code = '{}' ORDER BY code",
      code));
  return out;
}

// A third cache with HTML descriptions, for the index rows of the target.
constexpr const char* kSeedGc3 = R"sql(
INSERT INTO caches (gc_code, name, lat, lon, short_description, short_description_html, long_description,
  long_description_html, imported_at, elevation, found_log_id)
VALUES ('GC3', 'Drei', 1, 2, '<b>Kurz</b> Text', 1, 'Lange &amp; Beschreibung', 1, '2024-01-01 00:00:00', NULL, NULL);
)sql";

// Builds the three fields that the tests here share. The target is left to the caller, who sets
// targetDbPath, newTargetDbName, both or neither, since the choice between them is part of what is
// tested.
json request(const std::string& mode, json codes, const std::string& policy) {
  return {{"mode", mode}, {"gcCodes", std::move(codes)}, {"conflictPolicy", policy}};
}

// A session with databases "ziel" (empty) and "quelle" (seeded, active); the recent list is
// quelle, ziel.
struct TransferSession {
  // The order matters: the database created last is the active one and heads the recent list, so
  // "quelle" has to follow "ziel" to become the source. Seeding comes after both, because exec_sql
  // needs an existing file.
  TransferSession() {
    create("ziel");
    create("quelle");
    exec_sql(source, std::string(testing::seed::kSeed) + kSeedGc3);
  }
  // Throws instead of using an assertion, as the constructor depends on it: a session without its
  // databases would make the later checks meaningless.
  void create(const std::string& name) {
    auto answer = s.call("create_database", {{"name", name}});
    if (!answer.ok) throw std::runtime_error("create_database: " + answer.error());
  }
  // Hands back the whole answer, so a test can look at the error and the progress events as well
  // as the value.
  CmdAnswer transfer(json req) {
    return s.call("transfer_caches_to_database", {{"request", std::move(req)}});
  }
  // For transfers that must succeed. ASSERT_TRUE can't be used in a function that returns a value,
  // so a failure is recorded here and the caller goes on to compare whatever value the answer
  // holds.
  json ok(json req) {
    auto answer = transfer(std::move(req));
    EXPECT_TRUE(answer.ok) << answer.error();
    return answer.value;
  }
  // The recent list as the running session reports it; recent_in_settings reads what has been
  // written to disk. A list updated in just one of the two places shows up when a test checks
  // both.
  std::vector<std::string> recent() {
    auto status = s.call("get_db_status");
    std::vector<std::string> paths;
    for (auto& entry : status.value["recentDatabases"]) paths.push_back(entry["path"]);
    return paths;
  }
  std::vector<std::string> recent_in_settings() {
    std::ifstream in(s.data_dir() / "config.json");
    return json::parse(in)["recent_dbs"].get<std::vector<std::string>>();
  }
  // Only composes the path and doesn't look whether the file exists, so it also serves for
  // checking that a database was not created.
  fs::path db(const std::string& name) const { return s.data_dir() / "databases" / (name + ".db"); }

  // Must stay the first member: members are initialized in declaration order, and source and
  // target call db(), which asks s for its data directory.
  CmdSession s;
  fs::path source = db("quelle");
  fs::path target = db("ziel");
};

// The complete success answer. It is compared as a whole, so a missing, extra or misspelled key
// fails as surely as a wrong number. The six counts are plain ints in a row: 2, 0, 0, 2, 2, 5
// reads as two copied, none updated, none skipped, two deleted, two waypoints, five logs.
json result(const std::string& name, const fs::path& path, const std::string& mode, int copied, int updated,
            int skipped, int deleted, int waypoints, int logs) {
  return {{"targetName", name},
          {"targetPath", path.string()},
          {"mode", mode},
          {"copied", copied},
          {"updated", updated},
          {"skipped", skipped},
          {"deletedFromSource", deleted},
          {"waypointsTransferred", waypoints},
          {"logsTransferred", logs}};
}

// Reduces the progress events to the order of their stages: neighbours with the same stage
// collapse, so loading, loading, saving gives loading, saving. A stage that came back later would
// appear a second time and break the comparison. Other event names are passed over, and each
// progress event has its kind and file index checked on the way.
std::vector<std::string> stages(const CmdAnswer& answer) {
  std::vector<std::string> out;
  for (auto& event : answer.events) {
    if (event["event"] != "transfer-progress") continue;
    auto& payload = event["payload"];
    EXPECT_EQ(payload["kind"], "export");
    EXPECT_EQ(payload["fileIndex"], nullptr);
    if (out.empty() || out.back() != payload["stage"]) out.push_back(payload["stage"]);
  }
  return out;
}

// Six codes go in and three remain: blanks around a code are trimmed, the empty one is dropped and
// the spellings of gc1 fall together. GC404 isn't in the source; it still counts in the progress
// total of 3 but shows up in none of the result's counts, not even as skipped.
TEST(TransferCmd, CopyIntoNewDatabaseWithDuplicateAndBlankCodes) {
  TransferSession t;
  Rows gc1_before = cache_state(t.source, "GC1");
  auto req = request("copy", {" gc1 ", "GC1", "", "gc2", "GC404", "gc1"}, "skip");
  // The extension is cut from the name: the file is the one t.db("Neu") names and targetName is
  // "Neu", while the progress label below keeps the "Neu.db" that was typed.
  req["newTargetDbName"] = "Neu.db";
  req["targetDbPath"] = t.target.string();  // the new name wins
  auto answer = t.transfer(req);
  ASSERT_TRUE(answer.ok) << answer.error();
  fs::path created = t.db("Neu");
  EXPECT_EQ(answer.value, result("Neu", created, "copy", 2, 0, 0, 0, 2, 5));

  // The target holds both caches exactly, with the stored spelling of the code.
  EXPECT_EQ(cache_state(created, "GC1"), gc1_before);
  EXPECT_EQ(cache_state(created, "GC2"), cache_state(t.source, "GC2"));
  EXPECT_EQ(scalar(created, "SELECT COUNT(*) FROM caches"), "2");
  // The description index is complete by the time the answer arrives: nothing is left in
  // cache_desc_pending and there is one index row for each of the two caches.
  EXPECT_EQ(scalar(created, "SELECT COUNT(*) FROM cache_desc_pending"), "0");
  EXPECT_EQ(scalar(created, "SELECT COUNT(*) FROM cache_desc_fts"), "2");
  // The listed database, whose path was sent along with the new name, must have received nothing.
  EXPECT_EQ(scalar(t.target, "SELECT COUNT(*) FROM caches"), "0");
  // Copy leaves the source as it was, the waypoint of the lower-case parent included.
  EXPECT_EQ(cache_state(t.source, "GC1"), gc1_before);
  EXPECT_EQ(scalar(t.source, "SELECT COUNT(*) FROM waypoints"), "3");

  // Progress: kind export, the label as given, no finalizing in copy mode.
  EXPECT_EQ(stages(answer), (std::vector<std::string>{"loading", "saving", "indexing"}));
  for (auto& event : answer.events) EXPECT_EQ(event["payload"]["label"], "Neu.db");
  auto& first = answer.events.front()["payload"];
  EXPECT_EQ(first["current"], 0);
  EXPECT_EQ(first["total"], 3);  // gc1, gc2, GC404

  // The new database comes second in the recent list, behind the active one, also in the settings file.
  auto recent = t.recent();
  // ASSERT, because the two lines after it index into the list and would run past the end of a
  // shorter one.
  ASSERT_GE(recent.size(), 3u);
  EXPECT_EQ(recent[0], t.source.string());
  EXPECT_EQ(recent[1], created.string());
  EXPECT_EQ(t.recent_in_settings(),
            (std::vector<std::string>{t.source.string(), created.string(), t.target.string()}));
  EXPECT_EQ(t.s.call("get_db_status").value["activePath"], t.source.string());
}

// "GC5" matches row 30 ('gc5') and row 40 ('GC5'). The lower id wins even though the other row has
// the exact spelling, and the target gets the code as stored, not as requested.
TEST(TransferCmd, CodesMatchIgnoringCaseAndTheOldestRowWins) {
  TransferSession t;
  exec_sql(t.source,
           "INSERT INTO caches (id, gc_code, name, lat, lon) VALUES (30, 'gc5', 'klein', 0, 0), "
           "(40, 'GC5', 'gross', 0, 0), (50, 'gC6', 'sechs', 0, 0)");
  auto req = request("move", {"GC5", "Gc6"}, "skip");
  req["targetDbPath"] = t.target.string();
  EXPECT_EQ(t.ok(req), result("ziel", t.target, "move", 2, 0, 0, 2, 0, 0));
  EXPECT_EQ(query(t.target, "SELECT gc_code, name FROM caches ORDER BY name"),
            (Rows{{"gc5", "klein"}, {"gC6", "sechs"}}));
  // The limit on id hides the seeded rows. Row 40 has to survive: the move deletes the row it
  // transferred, not whatever else matches the code when case is ignored.
  EXPECT_EQ(query(t.source, "SELECT gc_code FROM caches WHERE id >= 30"), (Rows{{"GC5"}}));
}

TEST(TransferCmd, TargetIndexHoldsThePlainDescriptions) {
  TransferSession t;
  auto req = request("copy", {"GC3"}, "overwrite");
  req["targetDbPath"] = t.target.string();
  EXPECT_EQ(t.ok(req), result("ziel", t.target, "copy", 1, 0, 0, 0, 0, 0));
  // The index row is found through the cache's id, as its rowid is the id in the caches table.
  // That is why the rows have to be built for the target, where the ids may differ from the
  // source's.
  Rows index =
      query(t.target,
            "SELECT f.short_plain, f.long_plain FROM cache_desc_fts f JOIN caches c ON c.id = f.rowid "
            "WHERE c.gc_code = 'GC3'");
  // The indexed text is lower-case, without tags and with entities decoded: "<b>Kurz</b> Text"
  // becomes " kurz text ". The long description has no tags and still gets a blank at both ends,
  // so these don't come from removed tags alone.
  EXPECT_EQ(index, (Rows{{" kurz text ", " lange & beschreibung "}}));
  // Asks the full-text index itself, where the query above only reads the columns.
  EXPECT_EQ(scalar(t.target, "SELECT COUNT(*) FROM cache_desc_fts WHERE cache_desc_fts MATCH 'beschreibung'"),
            "1");
}

TEST(TransferCmd, MoveIntoListedDatabaseDeletesWhatWasWritten) {
  TransferSession t;
  // Creating a third database makes it the active one, so the source has to be opened again. That
  // leaves quelle, dritte, ziel: the target is last, and moving it forward in the list would be
  // noticed at the end.
  t.create("dritte");
  ASSERT_TRUE(t.s.call("open_database", {{"path", t.source.string()}}).ok);
  auto recent_before = t.recent_in_settings();
  ASSERT_EQ(recent_before,
            (std::vector<std::string>{t.source.string(), t.db("dritte").string(), t.target.string()}));
  Rows gc1_before = cache_state(t.source, "GC1");

  auto req = request("move", {"gc1", "GC3"}, "skip");
  // The path is trimmed before use, and a new name of nothing but blanks counts as not given;
  // otherwise it would take precedence over the path.
  req["targetDbPath"] = "  " + t.target.string() + " ";
  req["newTargetDbName"] = "   ";
  auto answer = t.transfer(req);
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, result("ziel", t.target, "move", 2, 0, 0, 2, 2, 5));
  EXPECT_EQ(stages(answer), (std::vector<std::string>{"loading", "saving", "indexing", "finalizing"}));
  // Without a new name the label is the target's own name, free of directory and extension.
  for (auto& event : answer.events) EXPECT_EQ(event["payload"]["label"], "ziel");

  EXPECT_EQ(cache_state(t.target, "GC1"), gc1_before);
  // The source keeps GC2 and the waypoint whose parent is spelled differently; GC1 is gone entirely.
  EXPECT_EQ(query(t.source, "SELECT gc_code FROM caches ORDER BY gc_code"), (Rows{{"GC2"}}));
  EXPECT_EQ(query(t.source, "SELECT code FROM waypoints"), (Rows{{"XX0001"}}));
  EXPECT_EQ(scalar(t.source, "SELECT COUNT(*) FROM cache_logs"), "0");
  EXPECT_EQ(scalar(t.source, "SELECT COUNT(*) FROM cache_attributes"), "0");
  // Asks the running session as well as the file, so the deletion must also be visible to the
  // connection the application uses.
  EXPECT_EQ(t.s.call("get_caches").value.size(), 1u);
  // A target the list already holds leaves the list as it was.
  EXPECT_EQ(t.recent_in_settings(), recent_before);
}

TEST(TransferCmd, MoveWithEveryCacheSkippedDeletesNothing) {
  TransferSession t;
  // Puts both codes into the target first, so that the move below meets a conflict for each of
  // them.
  auto req = request("copy", {"GC1", "GC2"}, "overwrite");
  req["targetDbPath"] = t.target.string();
  t.ok(req);
  // The target's caches are versions of their own, not copies of the source's.
  exec_sql(t.target, "UPDATE caches SET user_data_1 = 'im Ziel'");
  req["mode"] = "move";
  req["conflictPolicy"] = "skip";
  auto answer = t.transfer(req);
  ASSERT_TRUE(answer.ok) << answer.error();
  // Two skipped and none deleted: a cache that was skipped because the target holds a different
  // version has not been moved, and deleting it would lose the source's version. Without deletions
  // the finalizing stage is left out too.
  EXPECT_EQ(answer.value, result("ziel", t.target, "move", 0, 0, 2, 0, 0, 0));
  EXPECT_EQ(stages(answer), (std::vector<std::string>{"loading", "saving", "indexing"}));
  EXPECT_EQ(scalar(t.source, "SELECT COUNT(*) FROM caches"), "3");
}

// A move killed after the target's commit leaves every cache in both databases, as a copy does. The next
// move of those caches into that target finishes it, into a listed database and into the new database
// whose name now exists, whatever the policy.
TEST(TransferCmd, AMoveFinishesTheMoveThatWasKilledAfterTheTargetsCommit) {
  // The expected counts depend on the policy, but the two deletions don't: skip and newer leave
  // the target's identical caches alone and report them as skipped, overwrite writes them again
  // and reports them as updated.
  struct Case {
    bool new_name;
    const char* policy;
    int skipped, updated;
  };
  const Case cases[] = {{false, "skip", 2, 0}, {false, "newer", 2, 0}, {false, "overwrite", 0, 2},
                        {true, "skip", 2, 0},  {true, "newer", 2, 0},  {true, "overwrite", 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.new_name ? "new name, " : "listed, ") + c.policy);
    TransferSession t;
    const Rows gc1 = cache_state(t.source, "GC1");
    auto left = request("copy", {"GC1", "GC2"}, "overwrite");
    if (c.new_name)
      left["newTargetDbName"] = "Neu";
    else
      left["targetDbPath"] = t.target.string();
    t.ok(left);
    const fs::path target = c.new_name ? t.db("Neu") : t.target;

    // Takes over the codes and the target of the first request. In the new-name cases this sends
    // "Neu" again although that database now exists, which is the very situation under test.
    auto again = left;
    again["mode"] = "move";
    again["conflictPolicy"] = c.policy;
    auto answer = t.transfer(again);
    ASSERT_TRUE(answer.ok) << answer.error();
    // Here skipped caches are deleted from the source after all, because the target already holds
    // the same content. The test before this one changes the target's caches and gets 0.
    EXPECT_EQ(answer.value["deletedFromSource"], 2);
    EXPECT_EQ(answer.value["skipped"], c.skipped);
    EXPECT_EQ(answer.value["updated"], c.updated);
    EXPECT_EQ(answer.value["copied"], 0);
    EXPECT_EQ(answer.value["targetPath"], target.string());
    EXPECT_EQ(query(t.source, "SELECT gc_code FROM caches"), (Rows{{"GC3"}}));
    EXPECT_EQ(query(target, "SELECT gc_code FROM caches ORDER BY gc_code"), (Rows{{"GC1"}, {"GC2"}}));
    // However the move was finished, the target's cache must equal what the source held at the
    // start, children included.
    EXPECT_EQ(cache_state(target, "GC1"), gc1);
  }
}

// The name of a new database stays refused for anything but the unfinished move into it.
TEST(TransferCmd, AnExistingNewNameIsRefusedUnlessItHoldsTheMovedCaches) {
  TransferSession t;
  const std::string exists = "Eine Datenbank mit dem Namen 'Neu' existiert bereits.";
  auto left = request("copy", {"GC1", "GC2"}, "overwrite");
  left["newTargetDbName"] = "Neu";
  t.ok(left);
  // Four requests differ from the accepted move in one respect each: the mode, an additional code,
  // a changed cache in the target, and a file that is no database. The step with GC3 has to come
  // before the UPDATE, or the altered GC2 would be a second reason for its refusal.
  auto copy = left;
  EXPECT_EQ(t.transfer(copy).error(), exists) << "a copy never takes an existing name";
  auto more = left;
  more["mode"] = "move";
  more["gcCodes"] = {"GC1", "GC2", "GC3"};
  EXPECT_EQ(t.transfer(more).error(), exists) << "GC3 was never moved there";
  exec_sql(t.db("Neu"), "UPDATE caches SET name = 'anders' WHERE gc_code = 'GC2'");
  auto changed = left;
  changed["mode"] = "move";
  EXPECT_EQ(t.transfer(changed).error(), exists) << "GC2 there is another version";
  // The temporary stream is destroyed at the end of the statement, which closes the file, so its
  // text is on disk before the transfer looks at it.
  std::ofstream(t.db("Fremd")) << "not a database";
  auto foreign = left;
  foreign["mode"] = "move";
  foreign["newTargetDbName"] = "Fremd";
  EXPECT_EQ(t.transfer(foreign).error(), "Eine Datenbank mit dem Namen 'Fremd' existiert bereits.");
  EXPECT_EQ(scalar(t.source, "SELECT COUNT(*) FROM caches"), "3");
  EXPECT_EQ(scalar(t.db("Neu"), "SELECT COUNT(*) FROM caches"), "2");
}

// The source's GC1 was imported at "2024-06-01 10:00:00".
TEST(TransferCmd, ConflictPolicies) {
  // written tells whether the source's cache replaces the target's, whose imported_at is set to
  // the given text first.
  struct Case {
    const char* policy;
    const char* target_imported_at;
    bool written;
  };
  // "newer" compares the timestamps as text and writes only if the source's is greater. Against
  // "2024-06-01T09:00:00" the first difference is at the eleventh character, where the source's
  // blank sorts before 'T': the target stays, although its hour is the earlier one. Policy names
  // are matched with their case, so "Newer" and "Skip" don't have the effect of "newer" and
  // "skip".
  const Case cases[] = {
      {"skip", "2000-01-01 00:00:00", false},  {"newer", "2024-06-01 10:00:00", false},  // equal
      {"newer", "2024-06-01", true},            // a prefix is the smaller text
      {"newer", "2024-06-01T09:00:00", false},  // byte order: 'T' after ' '
      {"newer", "2023-12-31 23:59:59", true},  {"overwrite", "2099-01-01 00:00:00", true},
      {"Newer", "2099-01-01 00:00:00", true},  // any other text overwrites
      {"", "2099-01-01 00:00:00", true},       {"Skip", "2099-01-01 00:00:00", true},
  };
  TransferSession t;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.policy) + " / " + c.target_imported_at);
    // Each case gets its own database (fall0, fall1 and so on) in the same session, so no case
    // sees the target another one has changed.
    std::string name = "fall" + std::to_string(n++);
    auto first = request("copy", {"GC1"}, "overwrite");
    first["newTargetDbName"] = name;
    t.ok(first);
    fs::path file = t.db(name);
    // No WHERE is needed, as GC1 is the only cache in this file. The changed name is the mark that
    // tells afterwards which version survived.
    exec_sql(file,
             fmt::format("UPDATE caches SET name = 'Zielname', imported_at = '{}'", c.target_imported_at));

    auto again = request("copy", {"GC1"}, c.policy);
    again["targetDbPath"] = file.string();
    // A skipped cache takes its children with it: the counts are 0 waypoints and 0 logs, against 2
    // and 5 when it is written.
    EXPECT_EQ(t.ok(again), result(name, file, "copy", 0, c.written ? 1 : 0, c.written ? 0 : 1, 0,
                                  c.written ? 2 : 0, c.written ? 5 : 0));
    EXPECT_EQ(scalar(file, "SELECT name FROM caches"), c.written ? "Der \"Schatz\"" : "Zielname");
  }
}

TEST(TransferCmd, OverwriteKeepsTargetOnlyChildrenAndNonNullElevation) {
  TransferSession t;
  auto req = request("copy", {"GC1", "GC2"}, "overwrite");
  req["targetDbPath"] = t.target.string();
  t.ok(req);
  // Prepares one deviation for each rule checked below: values the source has as NULL, values it
  // has filled, children that exist only in the target, and shared children with altered content.
  exec_sql(t.target, R"sql(
    UPDATE caches SET elevation = 321.5, found_log_id = 77, name = 'alt' WHERE gc_code = 'GC2';
    UPDATE caches SET elevation = 1.0, found_log_id = 1, personal_note = 'alt' WHERE gc_code = 'GC1';
    INSERT INTO cache_attributes (gc_code, attribute_id, inc, name) VALUES ('GC1', 99, 1, 'Nur im Ziel');
    UPDATE cache_attributes SET inc = 1 WHERE gc_code = 'GC1' AND attribute_id = 42;
    INSERT INTO waypoints (code, parent_gc_code, prefix, name, lat, lon) VALUES ('ZZ0001', 'GC1', 'ZZ', 'Ziel', 1, 1);
    UPDATE waypoints SET name = 'alt' WHERE code = 'PK0001';
    INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) VALUES ('ZL1', 'GC1', '2020-01-01', 'Write note', 'Z', 'z');
    UPDATE cache_logs SET text = 'alt' WHERE log_id = 'L1';
  )sql");
  // The same request again. Both caches now exist in the target and count as updated, and the
  // rewritten waypoints and logs count as transferred just as on the first run.
  EXPECT_EQ(t.ok(req), result("ziel", t.target, "copy", 0, 2, 0, 0, 2, 5));
  // NULL elevation and found_log_id of the source keep the target's values; everything else is the source's.
  EXPECT_EQ(query(t.target, "SELECT name, elevation, found_log_id FROM caches WHERE gc_code = 'GC2'"),
            (Rows{{"Bare", "321.5", "77"}}));
  // The counterpart to GC2: where the source has a value of its own, 1.0 and 1 in the target give
  // way to 519.5 and 99.
  EXPECT_EQ(
      query(t.target, "SELECT elevation, found_log_id, personal_note FROM caches WHERE gc_code = 'GC1'"),
      (Rows{{"519.5", "99", "note"}}));
  // Attributes are replaced as a set: number 99, which only the target had, is gone, and number 42
  // has its inc of 0 back. Waypoints and logs behave differently, as the next two checks show.
  EXPECT_EQ(
      query(t.target,
            "SELECT attribute_id, inc FROM cache_attributes WHERE gc_code = 'GC1' ORDER BY attribute_id"),
      (Rows{{"1", "1"}, {"6", "1"}, {"42", "0"}}));
  // Waypoints are merged by code: PK0001 gets the source's name back, and ZZ0001, unknown to the
  // source, stays.
  EXPECT_EQ(query(t.target, "SELECT code, name FROM waypoints ORDER BY code"),
            (Rows{{"PK0001", "Parking"}, {"S10001", "Stage 1"}, {"ZZ0001", "Ziel"}}));
  // Logs are merged in the same way by log_id: L1 is restored and ZL1 stays.
  EXPECT_EQ(
      query(t.target, "SELECT log_id, text FROM cache_logs WHERE log_id IN ('L1', 'ZL1') ORDER BY log_id"),
      (Rows{{"L1", "nope"}, {"ZL1", "z"}}));
}

TEST(TransferCmd, RequestAndTargetErrors) {
  TransferSession t;
  fs::path missing = t.s.data_dir() / "fehlt.db";
  fs::path text_file = t.s.data_dir() / "notiz.db";
  { std::ofstream(text_file) << "kein SQLite, sondern ein Text, der lang genug ist, um keiner zu sein.\n"; }
  fs::path link = t.s.data_dir() / "link.db";
  // Two further spellings of the source: a symbolic link and a path with a doubled slash. Both
  // differ from the source's path as text, so the check for the same database has to recognize the
  // file behind them.
  fs::create_symlink(t.source, link);
  std::string doubled = (t.s.data_dir() / "databases").string() + "//quelle.db";

  struct Case {
    json req;
    std::string text;
  };
  // Takes the request by value and returns the changed copy, so the shared base stays as it is for
  // the next case and calls can be nested to set two fields.
  auto with = [](json req, const char* key, json value) {
    req[key] = std::move(value);
    return req;
  };
  json copy = request("copy", {"GC1"}, "skip");
  // The first case is wrong twice, with no codes and a missing target, and fixes which error is
  // reported. An empty list and a list of blanks have different texts. Names are cleaned before
  // they are checked: " ziel.sqlite3 " collides with the existing "ziel", and ".db" has nothing
  // left once its extension is cut.
  const Case cases[] = {
      {with(request("copy", json::array(), "skip"), "targetDbPath", missing.string()),
       "Keine Caches zum Übertragen ausgewählt."},
      {with(request("Copy", {"GC1"}, "skip"), "targetDbPath", t.target.string()),
       "Ungültiger Übertragungsmodus."},
      {with(request("MOVE", {"GC1"}, "skip"), "targetDbPath", t.target.string()),
       "Ungültiger Übertragungsmodus."},
      {copy, "Bitte eine Zieldatenbank auswählen oder einen neuen Namen eingeben."},
      {with(with(copy, "targetDbPath", " "), "newTargetDbName", nullptr),
       "Bitte eine Zieldatenbank auswählen oder einen neuen Namen eingeben."},
      {with(copy, "newTargetDbName", "quelle"), "Eine Datenbank mit dem Namen 'quelle' existiert bereits."},
      {with(copy, "newTargetDbName", " ziel.sqlite3 "),
       "Eine Datenbank mit dem Namen 'ziel' existiert bereits."},
      {with(copy, "newTargetDbName", "a/b"),
       "Der Datenbankname enthält ungültige Zeichen (\\ / : * ? \" < > |)."},
      {with(copy, "newTargetDbName", ".db"), "Bitte einen gültigen Datenbanknamen eingeben."},
      {with(copy, "targetDbPath", " " + missing.string()),
       "Zieldatenbank wurde nicht gefunden: " + missing.string()},
      {with(copy, "targetDbPath", t.source.string()),
       "Quelle und Ziel dürfen nicht dieselbe Datenbank sein."},
      {with(copy, "targetDbPath", link.string()), "Quelle und Ziel dürfen nicht dieselbe Datenbank sein."},
      {with(copy, "targetDbPath", doubled), "Quelle und Ziel dürfen nicht dieselbe Datenbank sein."},
      {with(copy, "targetDbPath", text_file.string()),
       "Datenbank-Schema konnte nicht initialisiert werden: file is not a database"},
      {with(request("copy", {" ", ""}, "skip"), "targetDbPath", t.target.string()),
       "Keine gültigen GC-Codes zum Übertragen vorhanden."},
  };
  // The cases share one session, so the checks after the loop cover them together: no refused
  // request may have changed the recent list or either database.
  auto before = t.recent_in_settings();
  for (const Case& c : cases) {
    // Names the failing case by its request, since the cases have no titles of their own.
    SCOPED_TRACE(c.req.dump());
    auto answer = t.transfer(c.req);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), c.text);
  }
  EXPECT_EQ(t.recent_in_settings(), before);
  EXPECT_EQ(scalar(t.source, "SELECT COUNT(*) FROM caches"), "3");
  EXPECT_EQ(scalar(t.target, "SELECT COUNT(*) FROM caches"), "0");
  EXPECT_FALSE(fs::exists(t.db("a")));
  // Nothing was written into the file that is no database.
  std::ifstream in(text_file);
  std::string first_line;
  std::getline(in, first_line);
  EXPECT_THAT(first_line, ::testing::StartsWith("kein SQLite"));
}

TEST(TransferCmd, ABlankCodeListLeavesNoNewDatabaseBehind) {
  TransferSession t;
  auto req = request("copy", {"  ", ""}, "skip");
  req["newTargetDbName"] = "Leer";
  auto answer = t.transfer(req);
  EXPECT_EQ(answer.error(), "Keine gültigen GC-Codes zum Übertragen vorhanden.");
  // Checks the database file and the write-ahead log SQLite may keep beside it; either one left
  // over would be a trace of the refused request. The recent list is the third place to look.
  EXPECT_FALSE(fs::exists(t.db("Leer")));
  EXPECT_FALSE(fs::exists(t.db("Leer").string() + "-wal"));
  for (auto& path : t.recent()) EXPECT_EQ(path.find("Leer"), std::string::npos) << path;
}

TEST(TransferCmd, WithoutActiveDatabase) {
  // A bare CmdSession, because TransferSession would create databases and leave one of them
  // active.
  CmdSession s;
  auto req = request("copy", {"GC1"}, "skip");
  req["newTargetDbName"] = "x";
  auto answer = s.call("transfer_caches_to_database", {{"request", req}});
  EXPECT_EQ(answer.error(), "Keine aktive Datenbank geöffnet.");
  EXPECT_FALSE(fs::exists(s.data_dir() / "databases" / "x.db"));
}

TEST(TransferCmd, MalformedRequestsAreRefusedByTheEnvelope) {
  TransferSession t;
  // Passes the arguments as they are, where TransferSession::transfer would wrap them in
  // "request". That allows a request that is a mere string and also one where the key is missing.
  auto call = [&](json args) { return t.s.call("transfer_caches_to_database", std::move(args)); };
  EXPECT_THAT(call({{"request", "copy"}}).error(),
              ::testing::AllOf(
                  ::testing::HasSubstr("struct TransferCachesRequest"),
                  ::testing::StartsWith("invalid args `request` for command `transfer_caches_to_database`")));
  EXPECT_THAT(call({{"request", {{"gcCodes", {"GC1"}}, {"conflictPolicy", "skip"}}}}).error(),
              ::testing::HasSubstr("missing field `mode`"));
  EXPECT_THAT(call({{"request", {{"mode", "copy"}, {"gcCodes", "GC1"}, {"conflictPolicy", "skip"}}}}).error(),
              ::testing::HasSubstr("invalid type"));
  EXPECT_THAT(call(json::object()).error(), ::testing::HasSubstr("missing required key request"));
  // The array form in declaration order is read too.
  auto answer = call({{"request", {"copy", {"GC2"}, t.target.string(), nullptr, "skip"}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["copied"], 1);
}

// ---- faults: the source stays whole ----

TEST(TransferFault, UnreadableChildRowEndsTheMoveBeforeAnythingIsDeleted) {
  TransferSession t;
  // SQLite stores a text that isn't a number as text even in a numeric column, so the row is
  // accepted here and fails only when lat is read as a number.
  exec_sql(t.source, "UPDATE waypoints SET lat = 'kaputt' WHERE code = 'S10001'");
  Rows gc1_before = cache_state(t.source, "GC1");
  auto recent_before = t.recent_in_settings();

  // GC2 stands before GC1, so a readable cache precedes the one that fails; it must not be deleted
  // from the source either.
  auto req = request("move", {"GC2", "GC1"}, "overwrite");
  req["newTargetDbName"] = "Neu";
  auto answer = t.transfer(req);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error(),
            "Wegpunkt von Cache 'GC1' konnte nicht gelesen werden: Invalid column type Text at index: 5, "
            "name: lat");
  EXPECT_EQ(cache_state(t.source, "GC1"), gc1_before);
  EXPECT_EQ(scalar(t.source, "SELECT COUNT(*) FROM caches"), "3");
  // The new database must not be left behind, neither as a file nor in the recent list.
  EXPECT_FALSE(fs::exists(t.db("Neu")));
  EXPECT_EQ(t.recent_in_settings(), recent_before);

  // The same for a log and an attribute, into an existing target.
  exec_sql(t.source,
           "UPDATE waypoints SET lat = 48.14 WHERE code = 'S10001';"
           "UPDATE cache_logs SET encoded = 'x' WHERE log_id = 'L2';");
  // The name has to be removed, not just joined by a path, because a new name takes precedence
  // over targetDbPath.
  req.erase("newTargetDbName");
  req["targetDbPath"] = t.target.string();
  EXPECT_EQ(
      t.transfer(req).error(),
      "Log von Cache 'GC1' konnte nicht gelesen werden: Invalid column type Text at index: 7, name: encoded");
  // Repairs the log before it spoils the attribute, so that each request meets a single unreadable
  // value and the error can be tied to it.
  exec_sql(t.source,
           "UPDATE cache_logs SET encoded = 1 WHERE log_id = 'L2';"
           "UPDATE cache_attributes SET name = X'00' WHERE attribute_id = 1;");
  EXPECT_EQ(t.transfer(req).error(),
            "Attribut von Cache 'GC1' konnte nicht gelesen werden: Invalid column type Blob at index: 2, "
            "name: name");
  EXPECT_EQ(scalar(t.target, "SELECT COUNT(*) FROM caches"), "0");
  EXPECT_EQ(scalar(t.source, "SELECT COUNT(*) FROM caches"), "3");
}

TEST(TransferFault, UnreadableCacheColumnGivesTheMessageAlone) {
  TransferSession t;
  // A blob is stored unchanged whatever the column's type, so reading lat as a number fails. In
  // kCacheColumns, too, lat is at index 8, counted from zero.
  exec_sql(t.source, "UPDATE caches SET lat = X'01' WHERE gc_code = 'GC2'");
  auto req = request("move", {"GC1", "GC2"}, "overwrite");
  req["targetDbPath"] = t.target.string();
  EXPECT_EQ(t.transfer(req).error(), "Invalid column type Blob at index: 8, name: lat");
  EXPECT_EQ(scalar(t.source, "SELECT COUNT(*) FROM caches"), "3");
  // GC1 comes first in the request and is readable, yet it must not have reached the target when
  // GC2 fails.
  EXPECT_EQ(scalar(t.target, "SELECT COUNT(*) FROM caches"), "0");
}

TEST(TransferFault, TargetFailureInTheMiddleOfAMoveLeavesBothDatabasesAsTheyWere) {
  struct Case {
    const char* trigger;
    const char* text;
  };
  // The triggers make the target fail at three points: at a single log, at the row of GC1 itself
  // and at a waypoint. RAISE(ABORT) passes its text on as the error of the insert; for the cache
  // row alone the answer puts the code in front of it.
  const Case cases[] = {
      {"CREATE TRIGGER boom BEFORE INSERT ON cache_logs WHEN NEW.log_id = 'L3' BEGIN SELECT RAISE(ABORT, "
       "'Log kaputt'); END",
       "Log kaputt"},
      {"CREATE TRIGGER boom BEFORE INSERT ON caches WHEN NEW.gc_code = 'GC1' BEGIN SELECT RAISE(ABORT, "
       "'Cache kaputt'); END",
       "Cache 'GC1' konnte nicht übertragen werden: Cache kaputt"},
      {"CREATE TRIGGER boom BEFORE INSERT ON waypoints BEGIN SELECT RAISE(ABORT, 'Wegpunkt kaputt'); END",
       "Wegpunkt kaputt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    // A fresh session for each case, since a trigger is stored in the database file and "boom"
    // could not be created twice. Being stored there, it also fires for the connection of
    // trevanto-cmd.
    TransferSession t;
    exec_sql(t.target, c.trigger);
    Rows gc1_before = cache_state(t.source, "GC1");
    Rows gc3_before = cache_state(t.source, "GC3");
    // GC3 goes first because it passes the triggers, so something has been written by the time GC1
    // fails and the rollback has something to undo.
    auto req = request("move", {"GC3", "GC1", "GC2"}, "overwrite");
    req["targetDbPath"] = t.target.string();
    auto answer = t.transfer(req);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), c.text);
    EXPECT_EQ(cache_state(t.source, "GC1"), gc1_before);
    EXPECT_EQ(cache_state(t.source, "GC3"), gc3_before);
    EXPECT_EQ(scalar(t.source, "SELECT COUNT(*) FROM caches"), "3");
    // GC3 had been written before the failure: rolled back with everything else.
    EXPECT_EQ(scalar(t.target, "SELECT COUNT(*) FROM caches"), "0");
    // The index rows and the logs must be undone together with the caches; otherwise the index
    // would list a cache that isn't there.
    EXPECT_EQ(scalar(t.target, "SELECT COUNT(*) FROM cache_desc_fts"), "0");
    EXPECT_EQ(scalar(t.target, "SELECT COUNT(*) FROM cache_logs"), "0");
  }
}

TEST(TransferFault, TargetLookupFailureEndsTheRunAndKeepsTheTargetCache) {
  TransferSession t;
  auto req = request("copy", {"GC1"}, "overwrite");
  req["targetDbPath"] = t.target.string();
  t.ok(req);
  // Turns imported_at into a blob, which can't be read as the text that is expected. The new name
  // marks the target's version.
  exec_sql(t.target, "UPDATE caches SET imported_at = X'41', name = 'Ziel' WHERE gc_code = 'GC1'");
  req["conflictPolicy"] = "skip";
  req["mode"] = "move";
  // A target row that can't be read is an error of its own. Taken for an absent cache, it would be
  // overwritten despite the policy "skip"; taken for a skipped one, the failure would go
  // unnoticed.
  EXPECT_EQ(t.transfer(req).error(),
            "Cache 'GC1' konnte in der Zieldatenbank nicht gelesen werden: "
            "Invalid column type Blob at index: 0, name: imported_at");
  EXPECT_EQ(scalar(t.target, "SELECT name FROM caches WHERE gc_code = 'GC1'"), "Ziel");
  EXPECT_EQ(scalar(t.source, "SELECT COUNT(*) FROM caches WHERE gc_code = 'GC1'"), "1");
}

TEST(TransferFault, ALockedTargetFailsWithoutTouchingTheSource) {
  TransferSession t;
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(t.target.c_str(), &holder), SQLITE_OK);
  // Holds the write lock on the target from a second connection while the transfer runs, so the
  // move can't write there.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto req = request("move", {"GC1"}, "overwrite");
  req["targetDbPath"] = t.target.string();
  auto answer = t.transfer(req);
  // The lock is given up only after the transfer has answered, and before the checks, so the
  // connection is closed whatever they find.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_FALSE(answer.ok);
  // Only the word is checked, as the wording around it is not what matters here.
  EXPECT_THAT(answer.error(), ::testing::HasSubstr("locked")) << answer.error();
  EXPECT_EQ(scalar(t.source, "SELECT COUNT(*) FROM caches"), "3");
}

}  // namespace
}  // namespace trevanto::db

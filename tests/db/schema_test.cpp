/*
 * Exercises opening a database file and bringing its schema up to date: a new file, an old layout
 * that must be migrated, and a current file that must stay untouched. The tests change files
 * through plain SQL and read the outcome back as text, often closing the first connection in its
 * own block before opening the file again. A recurring theme is the description index: triggers on
 * caches drop outdated index rows and queue the cache ids, and the tests play the later refill by
 * hand. A marker in metadata decides whether opening a file queues everything once more. The last
 * tests cover row counting, statements and transactions.
 */
#include "db/schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "support/temp_dir.h"
#include "util/error.h"

namespace trevanto::db {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::TempDir;

// Numbers come back as text as well, which is why the expectations below compare with "1" and not
// with 1. The order is that of the query, so a query whose order matters needs its own ORDER BY.
std::vector<std::string> column_values(sqlite3* db, const std::string& sql, int column = 0) {
  sqlite::Statement statement(db, sql);
  std::vector<std::string> out;
  while (statement.step()) out.push_back(statement.column_text(column));
  return out;
}

std::string one_value(sqlite3* db, const std::string& sql) {
  auto values = column_values(db, sql);
  return values.empty() ? std::string("<none>") : values.front();
}

// "name|type|notnull|default|pk" per column, in table order.
std::vector<std::string> table_layout(sqlite3* db, const std::string& table) {
  sqlite::Statement statement(
      db, "SELECT name, type, \"notnull\", IFNULL(dflt_value, ''), pk FROM pragma_table_info(?1)");
  statement.bind(1, table);
  std::vector<std::string> out;
  while (statement.step())
    out.push_back(statement.column_text(0) + "|" + statement.column_text(1) + "|" + statement.column_text(2) +
                  "|" + statement.column_text(3) + "|" + statement.column_text(4));
  return out;
}

// Every schema object and every row of every table, as text: two equal snapshots mean an unchanged file.
std::string snapshot(sqlite3* db) {
  std::string out;
  // Ordering by rowid makes a dropped and recreated object visible even when its SQL text is the
  // same, as it may move to another place.
  for (const auto& row : column_values(
           db, "SELECT type || ':' || name || ':' || IFNULL(sql, '') FROM sqlite_master ORDER BY rowid"))
    out += row + "\n";
  // SQLite's own tables, such as sqlite_sequence, are left out. The shadow tables behind the FTS5
  // index are ordinary tables here and are included, so a rewritten index shows up too.
  for (const auto& table : column_values(db,
                                         "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                                         "LIKE 'sqlite_%' ORDER BY name")) {
    sqlite::Statement statement(db, "SELECT * FROM \"" + table + "\"");
    while (statement.step()) {
      out += table + ":";
      // Each value ends with a bar, so neighbouring values stay apart in the text.
      for (int i = 0; i < statement.column_count(); ++i) out += statement.column_text(i) + "|";
      out += "\n";
    }
  }
  return out;
}

// The 41 columns of a newly created file, in table order and in the form table_layout produces.
// Text defaults keep their SQL quotes. A migrated file has the same columns in another order, see
// legacy_then_added_columns.
const std::vector<std::string> kCurrentCacheColumns = {
    "id|INTEGER|0||1",
    "gc_code|TEXT|1||0",
    "cache_id|TEXT|0||0",
    "name|TEXT|1||0",
    "cache_type|TEXT|1|'Unknown'|0",
    "container|TEXT|1|'Unknown'|0",
    "difficulty|REAL|0||0",
    "terrain|REAL|0||0",
    "favorite_points|INTEGER|0||0",
    "lat|REAL|1||0",
    "lon|REAL|1||0",
    "elevation|REAL|0||0",
    "has_corrected_coords|INTEGER|1|0|0",
    "orig_lat|REAL|0||0",
    "orig_lon|REAL|0||0",
    "placed_by|TEXT|0||0",
    "owner|TEXT|0||0",
    "owner_id|TEXT|0||0",
    "placed_date|TEXT|0||0",
    "country|TEXT|0||0",
    "state|TEXT|0||0",
    "available|INTEGER|1|1|0",
    "archived|INTEGER|1|0|0",
    "found|INTEGER|1|0|0",
    "found_date|TEXT|0||0",
    "found_log_id|INTEGER|0||0",
    "short_description|TEXT|0||0",
    "short_description_html|INTEGER|1|0|0",
    "long_description|TEXT|0||0",
    "long_description_html|INTEGER|1|0|0",
    "encoded_hints|TEXT|0||0",
    "url|TEXT|0||0",
    "gpx_desc|TEXT|0||0",
    "sym|TEXT|0||0",
    "user_data_1|TEXT|0||0",
    "user_data_2|TEXT|0||0",
    "user_data_3|TEXT|0||0",
    "user_data_4|TEXT|0||0",
    "user_flag|INTEGER|1|0|0",
    "personal_note|TEXT|0||0",
    "imported_at|TEXT|1|datetime('now')|0",
};

// The caches table of the oldest file layout: every column that no migration step adds.
constexpr const char* kLegacyCachesTable = R"sql(
CREATE TABLE caches (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  gc_code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  cache_type TEXT NOT NULL DEFAULT 'Unknown',
  container TEXT NOT NULL DEFAULT 'Unknown',
  difficulty REAL,
  terrain REAL,
  lat REAL NOT NULL,
  lon REAL NOT NULL,
  placed_by TEXT,
  owner TEXT,
  placed_date TEXT,
  country TEXT,
  state TEXT,
  available INTEGER NOT NULL DEFAULT 1,
  archived INTEGER NOT NULL DEFAULT 0,
  found INTEGER NOT NULL DEFAULT 0,
  short_description TEXT,
  long_description TEXT,
  encoded_hints TEXT,
  url TEXT,
  imported_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO metadata VALUES ('schema_version', '3'), ('created_at', '2021-03-04 05:06:07');
INSERT INTO caches (gc_code, name, lat, lon, short_description) VALUES ('GC1A', 'Erster', 50.1, 8.2, 'kurz');
INSERT INTO caches (gc_code, name, lat, lon, long_description, found) VALUES ('GC2B', 'Zweiter', 51.0, 9.0, 'lang', 1);
INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC3C', 'Dritter', 52.0, 10.0);
)sql";

// SQLite appends an added column at the end of the table. A migrated file therefore has its 22 old
// columns first and the 19 added ones after them, and code must not rely on column positions being
// equal in old and new files.
std::vector<std::string> legacy_then_added_columns() {
  std::vector<std::string> names = {"id",
                                    "gc_code",
                                    "name",
                                    "cache_type",
                                    "container",
                                    "difficulty",
                                    "terrain",
                                    "lat",
                                    "lon",
                                    "placed_by",
                                    "owner",
                                    "placed_date",
                                    "country",
                                    "state",
                                    "available",
                                    "archived",
                                    "found",
                                    "short_description",
                                    "long_description",
                                    "encoded_hints",
                                    "url",
                                    "imported_at"};
  // The order matters: it is the one in which the migration has to add the columns.
  for (const char* added : {"cache_id", "owner_id", "favorite_points", "elevation", "has_corrected_coords",
                            "orig_lat", "orig_lon", "found_date", "found_log_id", "short_description_html",
                            "long_description_html", "gpx_desc", "sym", "user_data_1", "user_data_2",
                            "user_data_3", "user_data_4", "user_flag", "personal_note"})
    names.push_back(added);
  return names;
}

// GoogleTest builds a new fixture object for every test, so each starts with its own directory.
// The connections are locals of the test bodies and are closed before dir is destroyed.
class SchemaTest : public ::testing::Test {
 protected:
  // Leaves the schema alone, which lets a test write an old layout first or look at a file without
  // running the migration.
  sqlite::Connection open(const std::string& name = "caches.db") {
    sqlite::Connection c = open_connection(dir / name);
    return c;
  }
  // Called again with the same name, this is the second open of an existing file: init_schema then
  // meets whatever the test left there.
  sqlite::Connection open_initialised(const std::string& name = "caches.db") {
    sqlite::Connection c = open(name);
    init_schema(c.get());
    return c;
  }
  TempDir dir;
};

TEST_F(SchemaTest, NewFileHasTheTablesColumnsAndIndexes) {
  sqlite::Connection c = open_initialised();
  sqlite3* db = c.get();

  // Ordering by rowid gives the order of creation here. The second name filter hides the shadow
  // tables that FTS5 creates for cache_desc_fts.
  EXPECT_THAT(
      column_values(db,
                    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                    "AND name NOT LIKE 'cache_desc_fts_%' ORDER BY rowid"),
      ElementsAre("metadata", "caches", "waypoints", "cache_attributes", "cache_logs", "cache_desc_fts",
                  "cache_desc_pending"));
  EXPECT_THAT(table_layout(db, "caches"), ElementsAreArray(kCurrentCacheColumns));
  EXPECT_THAT(table_layout(db, "metadata"), ElementsAre("key|TEXT|0||1", "value|TEXT|1||0"));
  EXPECT_THAT(
      table_layout(db, "waypoints"),
      ElementsAre("id|INTEGER|0||1", "code|TEXT|1||0", "parent_gc_code|TEXT|1||0", "prefix|TEXT|1|''|0",
                  "name|TEXT|1||0", "waypoint_type|TEXT|1|'Waypoint'|0", "lat|REAL|1||0", "lon|REAL|1||0",
                  "comment|TEXT|0||0", "url|TEXT|0||0", "updated_at|TEXT|1|datetime('now')|0"));
  EXPECT_THAT(table_layout(db, "cache_attributes"),
              ElementsAre("id|INTEGER|0||1", "gc_code|TEXT|1||0", "attribute_id|INTEGER|1||0",
                          "inc|INTEGER|1|1|0", "name|TEXT|1||0"));
  EXPECT_THAT(table_layout(db, "cache_logs"),
              ElementsAre("id|INTEGER|0||1", "log_id|TEXT|1||0", "gc_code|TEXT|1||0", "log_date|TEXT|1||0",
                          "log_type|TEXT|1||0", "finder|TEXT|1||0", "finder_id|TEXT|0||0", "text|TEXT|1||0",
                          "encoded|INTEGER|1|0|0", "log_lat|REAL|0||0", "log_lon|REAL|0||0"));
  EXPECT_THAT(table_layout(db, "cache_desc_pending"), ElementsAre("cache_id|INTEGER|0||1"));
  // Columns of an FTS5 table have no declared type, so the type field is empty.
  EXPECT_THAT(table_layout(db, "cache_desc_fts"), ElementsAre("short_plain||0||0", "long_plain||0||0"));
  // The tokenizer does not appear in the column list; the stored CREATE statement is the place to
  // find it.
  EXPECT_NE(one_value(db, "SELECT sql FROM sqlite_master WHERE name = 'cache_desc_fts'")
                .find("tokenize = 'trigram case_sensitive 1'"),
            std::string::npos);

  // Index name, table and its key columns with their sort order.
  std::vector<std::string> indexes;
  for (const auto& name : column_values(db,
                                        "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT "
                                        "LIKE 'sqlite_%' ORDER BY rowid")) {
    // Builds one line per index, for example "idx_cache_logs_gc_date ON cache_logs(gc_code,
    // log_date DESC, id DESC)", so names, key order and sort directions are compared together.
    std::string text =
        name + " ON " + one_value(db, "SELECT tbl_name FROM sqlite_master WHERE name = '" + name + "'") + "(";
    sqlite::Statement columns(
        db, "SELECT name, \"desc\" FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno");
    columns.bind(1, name);
    bool first = true;
    while (columns.step()) {
      text += (first ? "" : ", ") + columns.column_text(0) + (columns.column_int64(1) ? " DESC" : "");
      first = false;
    }
    indexes.push_back(text + ")");
  }
  // The index on user_flag comes last. In an old file that column does not exist until the
  // migration has added it, so the index cannot be created before that step.
  EXPECT_THAT(indexes,
              ElementsAre("idx_caches_gc_code ON caches(gc_code)", "idx_caches_type ON caches(cache_type)",
                          "idx_waypoints_parent ON waypoints(parent_gc_code)",
                          "idx_cache_attributes_gc_code ON cache_attributes(gc_code)",
                          "idx_cache_logs_gc_code ON cache_logs(gc_code)",
                          "idx_cache_logs_date ON cache_logs(log_date DESC)",
                          "idx_cache_logs_gc_date ON cache_logs(gc_code, log_date DESC, id DESC)",
                          "idx_caches_user_flag ON caches(user_flag)"));
  EXPECT_THAT(
      column_values(db, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
      ElementsAre("trg_caches_desc_fts_delete", "trg_caches_desc_fts_insert", "trg_caches_desc_fts_update"));
  // The unique constraints.
  EXPECT_EQ(one_value(db, "SELECT COUNT(*) FROM pragma_index_list('cache_attributes') WHERE \"unique\" = 1"),
            "1");
  // SQLite backs a unique constraint with an automatic index whose name starts with
  // sqlite_autoindex. The list above filters such names out, hence the separate count.
  EXPECT_EQ(one_value(db, "SELECT COUNT(*) FROM pragma_index_list('cache_logs') WHERE \"unique\" = 1"), "1");
}

TEST_F(SchemaTest, NewFileHasMarkersAndConnectionSettings) {
  sqlite::Connection c = open_initialised();
  sqlite3* db = c.get();
  EXPECT_EQ(one_value(db, "SELECT value FROM metadata WHERE key = 'schema_version'"), "10");
  // The value 2 marks the one-time queueing of all descriptions as done; with another value, or
  // without the row, the next open would repeat it.
  EXPECT_EQ(one_value(db, "SELECT value FROM metadata WHERE key = 'desc_fts_pending_v1'"), "2");
  EXPECT_TRUE(std::regex_match(one_value(db, "SELECT value FROM metadata WHERE key = 'created_at'"),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  // Exactly the three rows checked above; a further entry written at creation has to be reflected
  // here and in StatementHelpers.
  EXPECT_EQ(one_value(db, "SELECT COUNT(*) FROM metadata"), "3");
  EXPECT_EQ(one_value(db, "PRAGMA journal_mode"), "wal");
  // Foreign keys and the busy timeout belong to the connection and are not stored in the file, so
  // every open has to set them again. The timeout is in milliseconds.
  EXPECT_EQ(one_value(db, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(one_value(db, "PRAGMA busy_timeout"), "5000");
  EXPECT_TRUE(is_description_index_migrated(db));

  // WAL is stored in the file: a plain connection sees it too.
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "caches.db").c_str(), &plain), SQLITE_OK);
  // The wrapper takes over the raw handle, so it is closed even if the check below fails.
  sqlite::Connection plain_connection(plain);
  EXPECT_EQ(one_value(plain, "PRAGMA journal_mode"), "wal");
}

// Follows two caches through insert, update and delete and checks after each step which ids wait
// in the queue and which still have an index row.
TEST_F(SchemaTest, TriggersKeepTheDescriptionQueue) {
  sqlite::Connection c = open_initialised();
  sqlite3* db = c.get();
  // The second cache has no description and is queued all the same, so that it gets an index row,
  // if an empty one.
  sqlite::execute_script(
      db,
      "INSERT INTO caches (gc_code, name, lat, lon, short_description) VALUES ('GC1', 'a', 1, 2, 'x');"
      "INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC2', 'b', 1, 2);");
  EXPECT_THAT(column_values(db, "SELECT cache_id FROM cache_desc_pending ORDER BY cache_id"),
              ElementsAre("1", "2"));

  // Pretend the index was refilled.
  sqlite::execute_script(
      db,
      "INSERT INTO cache_desc_fts (rowid, short_plain, long_plain) VALUES (1, 'x', ''), (2, '', '');"
      "DELETE FROM cache_desc_pending;");
  // Both lambdas run their query at each call, so they show the state after the latest script.
  auto pending = [&] {
    return column_values(db, "SELECT cache_id FROM cache_desc_pending ORDER BY cache_id");
  };
  auto indexed = [&] { return column_values(db, "SELECT rowid FROM cache_desc_fts ORDER BY rowid"); };

  // Writing the same text, or NULL over NULL, is no change. The comparison in the trigger has to
  // treat two NULLs as equal, and a changed name must not count.
  sqlite::execute_script(db,
                         "UPDATE caches SET short_description = 'x', name = 'neu' WHERE id = 1;"
                         "UPDATE caches SET long_description = NULL WHERE id = 2;");
  EXPECT_TRUE(pending().empty()) << "unchanged descriptions queue nothing";
  EXPECT_THAT(indexed(), ElementsAre("1", "2"));

  // Removing a text is a change as well: the outdated index row goes at once and the id waits for
  // the refill.
  sqlite::execute_script(db, "UPDATE caches SET short_description = NULL WHERE id = 1;");
  EXPECT_THAT(pending(), ElementsAre("1"));
  EXPECT_THAT(indexed(), ElementsAre("2"));

  // The second update finds the id already queued. cache_id is the primary key of the queue, so a
  // plain second insert would fail the whole update.
  sqlite::execute_script(db,
                         "UPDATE caches SET long_description = 'neu' WHERE id = 2;"
                         "UPDATE caches SET long_description = 'neuer' WHERE id = 2;");
  EXPECT_THAT(pending(), ElementsAre("1", "2"));
  EXPECT_TRUE(indexed().empty());

  // Row 2 goes back into the index first, so that the delete has something to remove. Its id must
  // leave the queue too, or the refill would meet a cache that no longer exists.
  sqlite::execute_script(
      db,
      "INSERT INTO cache_desc_fts (rowid, short_plain, long_plain) VALUES (2, '', 'neuer');"
      "DELETE FROM caches WHERE id = 2;");
  EXPECT_THAT(pending(), ElementsAre("1"));
  EXPECT_TRUE(indexed().empty());
}

TEST_F(SchemaTest, DescriptionIndexIsCaseSensitiveTrigram) {
  sqlite::Connection c = open_initialised();
  sqlite3* db = c.get();
  sqlite::execute_script(
      db, "INSERT INTO cache_desc_fts (rowid, short_plain, long_plain) VALUES (7, 'Hallo Welt', '');");
  // A trigram query needs at least three characters, and "Wel" is exactly one trigram. The same
  // letters with a small w find nothing, so a query must use the letter case of the stored text.
  EXPECT_EQ(one_value(db, "SELECT rowid FROM cache_desc_fts WHERE cache_desc_fts MATCH 'Wel'"), "7");
  EXPECT_EQ(one_value(db, "SELECT COUNT(*) FROM cache_desc_fts WHERE cache_desc_fts MATCH 'wel'"), "0");
}

// Each block closes its connection before the next opens the file, so what a later block sees was
// really stored.
TEST_F(SchemaTest, LegacyFileIsMigratedAndASecondOpenChangesNothing) {
  {
    // Opened without init_schema, as the old tables have to be there before the migration first
    // runs.
    sqlite::Connection c = open("legacy.db");
    sqlite::execute_script(c.get(), kLegacyCachesTable);
  }
  {
    sqlite::Connection c = open_initialised("legacy.db");
    sqlite3* db = c.get();
    EXPECT_THAT(column_values(db, "SELECT name FROM pragma_table_info('caches')", 0),
                ElementsAreArray(legacy_then_added_columns()));
    // In SQL, joining a NULL gives NULL. Four zeros per row thus prove that each added flag column
    // holds 0 and not NULL in rows that existed before.
    EXPECT_THAT(column_values(db,
                              "SELECT user_flag || has_corrected_coords || short_description_html || "
                              "long_description_html FROM caches ORDER BY id"),
                ElementsAre("0000", "0000", "0000"));
    EXPECT_THAT(column_values(db, "SELECT gc_code || ':' || found FROM caches ORDER BY id"),
                ElementsAre("GC1A:0", "GC2B:1", "GC3C:0"));
    EXPECT_EQ(one_value(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_caches_user_flag'"), "1");
    EXPECT_EQ(one_value(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), "3");
    // Every existing cache is queued, including GC3C, which has no description.
    EXPECT_THAT(column_values(db, "SELECT cache_id FROM cache_desc_pending ORDER BY cache_id"),
                ElementsAre("1", "2", "3"));
    EXPECT_EQ(one_value(db, "SELECT value FROM metadata WHERE key = 'schema_version'"), "10");
    // The schema version moves from 3 to 10, while the creation date of the old file must survive.
    EXPECT_EQ(one_value(db, "SELECT value FROM metadata WHERE key = 'created_at'"), "2021-03-04 05:06:07");
    EXPECT_EQ(one_value(db, "SELECT value FROM metadata WHERE key = 'desc_fts_pending_v1'"), "2");
    EXPECT_EQ(one_value(db, "PRAGMA journal_mode"), "wal");
    // The index is refilled from the queue later; pretend that happened.
    sqlite::execute_script(
        db,
        "INSERT INTO cache_desc_fts (rowid, short_plain, long_plain) VALUES (1, 'kurz', ''), "
        "(2, '', 'lang'), (3, '', ''); DELETE FROM cache_desc_pending;");
  }
  std::string before;
  {
    sqlite::Connection c = open("legacy.db");
    // Taken through a connection that has not run init_schema, so the snapshot holds exactly what
    // the first migration and the refill left behind.
    before = snapshot(c.get());
  }
  {
    // With the index filled and the queue empty, a second reindexing would change the snapshot, as
    // would a column, trigger or marker written anew.
    sqlite::Connection c = open_initialised("legacy.db");
    EXPECT_EQ(snapshot(c.get()), before);
  }
}

TEST_F(SchemaTest, ColumnDifferingOnlyInCaseCountsAsPresent) {
  {
    sqlite::Connection c = open("mixed.db");
    sqlite::execute_script(c.get(), kLegacyCachesTable);
    // SQLite compares column names without regard to ASCII case. Adding user_flag next to
    // User_Flag would fail as a duplicate, so the migration's check for existing columns has to
    // ignore case as well.
    sqlite::execute_script(c.get(), "ALTER TABLE caches ADD COLUMN User_Flag INTEGER NOT NULL DEFAULT 0;");
  }
  sqlite::Connection c = open_initialised("mixed.db");
  auto names = column_values(c.get(), "SELECT name FROM pragma_table_info('caches')");
  // The 22 old columns, User_Flag and the 18 others that were still to be added.
  EXPECT_EQ(names.size(), 41u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "User_Flag"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "user_flag"), 0);
  EXPECT_EQ(names.back(), "personal_note");
}

// One starting state of the marker for the reindexing test. The name becomes part of the test
// name, so it may contain letters and digits but no spaces.
struct MarkerCase {
  const char* name;
  const char* setup;  // run on a current file before the second open
  bool reindexed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MarkerCase. Without it, a parameter would be printed as raw bytes.
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.setup; }

// SchemaTest already derives from testing::Test, so the parameter comes from the bare interface;
// TestWithParam would bring in a second Test base.
class DescriptionMarkerTest : public SchemaTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(DescriptionMarkerTest, OneTimeReindexRunsUnlessMarkerIsTwo) {
  {
    sqlite::Connection c = open_initialised();
    // Both caches have an index row and the queue is empty. That is the opposite of what a
    // reindexing leaves, so the checks can tell whether one ran.
    sqlite::execute_script(
        c.get(),
        "INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC1', 'a', 1, 2), ('GC2', 'b', 3, 4);"
        "DELETE FROM cache_desc_pending;"
        "INSERT INTO cache_desc_fts (rowid, short_plain, long_plain) VALUES (1, 'a', ''), (2, 'b', '');");
    // Runs after the rows are in place, so the marker is the one thing that differs between the
    // cases.
    sqlite::execute_script(c.get(), GetParam().setup);
  }
  sqlite::Connection c = open_initialised();
  sqlite3* db = c.get();
  // Whatever value it started with, the marker ends at 2, and a third open would have nothing left
  // to queue.
  EXPECT_EQ(one_value(db, "SELECT value FROM metadata WHERE key = 'desc_fts_pending_v1'"), "2");
  // A reindexing clears the index and queues every cache in one go; otherwise both tables must be
  // just as the first block left them.
  if (GetParam().reindexed) {
    EXPECT_EQ(one_value(db, "SELECT COUNT(*) FROM cache_desc_fts"), "0");
    EXPECT_THAT(column_values(db, "SELECT cache_id FROM cache_desc_pending ORDER BY cache_id"),
                ElementsAre("1", "2"));
  } else {
    EXPECT_EQ(one_value(db, "SELECT COUNT(*) FROM cache_desc_fts"), "2");
    EXPECT_EQ(one_value(db, "SELECT COUNT(*) FROM cache_desc_pending"), "0");
  }
}

// The first case changes nothing and serves as the control. A missing, older or empty marker must
// all lead to the reindexing.
INSTANTIATE_TEST_SUITE_P(
    Markers, DescriptionMarkerTest,
    ::testing::Values(
        MarkerCase{"MarkerTwo", "SELECT 1;", false},
        MarkerCase{"MarkerMissing", "DELETE FROM metadata WHERE key = 'desc_fts_pending_v1';", true},
        MarkerCase{"MarkerOne", "UPDATE metadata SET value = '1' WHERE key = 'desc_fts_pending_v1';", true},
        MarkerCase{"MarkerEmpty", "UPDATE metadata SET value = '' WHERE key = 'desc_fts_pending_v1';", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Opening a current file again writes nothing: other connections keep their schema and never wait.
TEST_F(SchemaTest, ASecondOpenOfACurrentFileWritesNothing) {
  // This connection stays open to the end, because data_version can be compared only between
  // readings on the same connection: it changes when another connection commits.
  sqlite::Connection first = open_initialised();
  const std::string cookie = one_value(first.get(), "PRAGMA schema_version");
  const std::string data = one_value(first.get(), "PRAGMA data_version");
  // Another connection writing meanwhile does not hold the open up either.
  sqlite::Connection writer = open();
  // BEGIN IMMEDIATE takes the write lock at once. In WAL mode others can still read, but an
  // init_schema that tried to write would wait for the busy timeout and then fail.
  sqlite::execute_script(writer.get(), "BEGIN IMMEDIATE; INSERT INTO metadata VALUES ('k', 'v')");
  sqlite::Connection second = open_initialised();
  // Rolled back and not committed, so the writer's own row cannot move data_version and blur the
  // result.
  sqlite::execute_script(writer.get(), "ROLLBACK");
  EXPECT_EQ(one_value(first.get(), "PRAGMA schema_version"), cookie);
  EXPECT_EQ(one_value(first.get(), "PRAGMA data_version"), data);
}

// A trigger of another definition is replaced; the others stay as they are.
TEST_F(SchemaTest, AStaleTriggerIsReplaced) {
  {
    sqlite::Connection c = open_initialised();
    // The delete trigger keeps its name but does nothing any more, and the insert trigger is
    // missing. A check by name alone would find only the second difference.
    sqlite::execute_script(
        c.get(),
        "DROP TRIGGER trg_caches_desc_fts_delete; CREATE TRIGGER trg_caches_desc_fts_delete "
        "AFTER DELETE ON caches BEGIN SELECT 1; END; DROP TRIGGER trg_caches_desc_fts_insert;");
  }
  sqlite::Connection c = open_initialised();
  // The count proves the missing trigger is back, but a stale one would be counted too; the
  // scripts below test what the triggers do.
  EXPECT_EQ(one_value(c.get(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), "3");
  // The table was empty, so GC1 gets id 1 and matches the index row inserted by hand. Deleting the
  // cache must take that row along, which the stale trigger would not do.
  sqlite::execute_script(
      c.get(),
      "INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC1', 'x', 1, 2); DELETE FROM "
      "cache_desc_pending; INSERT INTO cache_desc_fts (rowid, short_plain, long_plain) VALUES (1, "
      "'a', 'b'); DELETE FROM caches;");
  EXPECT_EQ(one_value(c.get(), "SELECT COUNT(*) FROM cache_desc_fts"), "0");
  // The queue was emptied above, so the one entry counted next comes from the restored insert
  // trigger.
  sqlite::execute_script(c.get(), "INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC2', 'x', 1, 2)");
  EXPECT_EQ(one_value(c.get(), "SELECT COUNT(*) FROM cache_desc_pending"), "1");
}

TEST_F(SchemaTest, FileThatIsNotADatabaseFailsInTheBaseScript) {
  {
    // The stream has its own block, so all bytes are written and the file is closed before SQLite
    // opens it.
    std::ofstream out(dir / "junk.db", std::ios::binary);
    out << std::string(4096, 'x');
  }
  // Opening has to succeed even here: the open stands outside the try block, and the error is
  // expected from init_schema.
  sqlite::Connection c = open("junk.db");
  try {
    init_schema(c.get());
    FAIL() << "init_schema accepted a file that is not a database";
  } catch (const Error& e) {
    // The whole text is compared: the message of the program, followed by SQLite's own.
    EXPECT_EQ(std::string(e.text()),
              "Datenbank-Schema konnte nicht initialisiert werden: file is not a database");
  }
  // The failed attempt must leave a foreign file byte for byte as it was.
  std::ifstream in(dir / "junk.db", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, std::string(4096, 'x'));
}

TEST_F(SchemaTest, OpenRefusesNulByte) {
  // The explicit length of 6 keeps the NUL and what follows in the view. As a C string the name
  // would end after "a", and a different file would be opened.
  EXPECT_THROW(open_connection(std::string_view("a\0b.db", 6)), sqlite::DbError);
}

TEST_F(SchemaTest, CountCachesWithAndWithoutConnection) {
  // A record starts without a connection, and that counts as zero caches, not as an error.
  app::AppRecord record;
  EXPECT_EQ(count_caches(record), 0u);
  record.connection = open_initialised();
  sqlite::execute_script(
      record.connection->get(),
      "INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC1', 'a', 1, 2), ('GC2', 'b', 3, 4);");
  EXPECT_EQ(count_caches(record), 2u);
  // With a connection present, a failing query must come out as an error and not as a count of
  // zero.
  sqlite::execute_script(record.connection->get(), "DROP TABLE caches;");
  try {
    count_caches(record);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.text()), "Fehler beim Zählen der Caches: no such table: caches");
  }
  EXPECT_THROW(count_rows(record.connection->get(), "caches; DROP TABLE metadata"), sqlite::DbError);
}

TEST_F(SchemaTest, StatementHelpers) {
  sqlite::Connection c = open_initialised();
  sqlite3* db = c.get();
  // SQLite itself would treat the unbound parameter as NULL, and the key column accepts NULL. The
  // error therefore has to come from the helper, which must refuse a statement with an unbound
  // parameter.
  EXPECT_THROW(
      sqlite::execute_statement(sqlite::prepare_statement(db, "INSERT INTO metadata VALUES (?1, 'x')")),
      sqlite::DbError);
  // Still the three rows of a new file, so the refused statement inserted nothing.
  EXPECT_EQ(one_value(db, "SELECT COUNT(*) FROM metadata"), "3");
  EXPECT_THROW(sqlite::prepare_statement(db, "SELEC 1"), sqlite::DbError);

  struct BoolCase {
    const char* sql;
    int outcome;  // 0 false, 1 true, -1 error
  };
  // Any integer other than 0 is true, -1 included. NULL, text, blobs and even the real number 1.0
  // are errors and are not converted.
  for (auto [sql, outcome] : {BoolCase{"SELECT 0", 0}, BoolCase{"SELECT 5", 1}, BoolCase{"SELECT -1", 1},
                              BoolCase{"SELECT NULL", -1}, BoolCase{"SELECT 'x'", -1},
                              BoolCase{"SELECT 1.0", -1}, BoolCase{"SELECT x'01'", -1}}) {
    sqlite::Statement row = sqlite::prepare_statement(db, sql);
    // A value can be read only after step has delivered the row.
    ASSERT_TRUE(row.step()) << sql;
    if (outcome < 0)
      EXPECT_THROW(sqlite::row_get_bool(row), sqlite::DbError) << sql;
    else
      EXPECT_EQ(sqlite::row_get_bool(row), outcome == 1) << sql;
  }
}

TEST_F(SchemaTest, TransactionRollsBackUnlessCommitted) {
  sqlite::Connection c = open_initialised();
  sqlite3* db = c.get();
  {
    // Leaves the block without commit, so the destructor has to roll back what set_metadata wrote.
    sqlite::Transaction t(db);
    sqlite::set_metadata(db, "table_columns", "[1]");
  }
  EXPECT_EQ(sqlite::get_metadata(db, "table_columns"), std::nullopt);
  // A nonzero result means that no transaction is open any longer; otherwise the next one could
  // not begin.
  EXPECT_NE(sqlite3_get_autocommit(db), 0);
  try {
    sqlite::Transaction t(db);
    sqlite::set_metadata(db, "table_columns", "[2]");
    // Unwinding destroys t before the handler is entered, so the rollback is finished when the
    // value is read again.
    throw std::runtime_error("abort");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(sqlite::get_metadata(db, "table_columns"), std::nullopt);
  {
    sqlite::Transaction t(db);
    sqlite::set_metadata(db, "table_columns", "[3]");
    // A second write to the same key replaces the value, here within one transaction; the key is
    // the primary key and cannot occur twice.
    sqlite::set_metadata(db, "table_columns", "[4]");
    t.commit();
  }
  // Read after the block has ended: once committed, the destructor must not undo anything.
  EXPECT_EQ(sqlite::get_metadata(db, "table_columns"), std::optional<std::string>("[4]"));
}

}  // namespace
}  // namespace trevanto::db

/*
 * Stores records built in memory into a fresh SQLite database and reads the tables back with plain
 * SQL, to pin down how an import merges into what is already there. The fixture's store() hands a
 * list of caches to the writer, while text() and number() fetch single values for comparison.
 * Repeated imports show which columns follow the record and which keep the user's data. SQL
 * triggers provoke failures halfway through a list, after which nothing of that list may remain.
 * Waypoints and the temporary page cache size are checked on the same connection.
 */
#include "import/import_writer.h"

#include <gtest/gtest.h>

#include "db/schema.h"
#include "support/temp_dir.h"
#include "util/error.h"

namespace trevanto::import {
namespace {

// The tables must exist before a test stores or seeds anything, so the constructor opens the
// connection and sets up the schema at once.
class ImportWriterTest : public ::testing::Test {
 protected:
  ImportWriterTest() {
    connection.emplace(db::open_connection(dir / "t.db"));
    db::init_schema(db());
  }
  sqlite3* db() { return connection->get(); }

  // Fills just the code, name and position. What a test does not set stays at the record's
  // default, which is what the merge tests build on.
  static ImportedCache cache(const std::string& code) {
    ImportedCache c;
    c.gc_code = code;
    c.name = "Name " + code;
    c.lat = 52.5;
    c.lon = 13.4;
    return c;
  }
  static ImportedLog log(const std::string& id, const std::string& code) {
    ImportedLog l;
    l.log_id = id;
    l.gc_code = code;
    l.log_date = "2024-01-01";
    l.log_type = "Found it";
    l.text = "TFTC";
    return l;
  }

  // Passes the optional itself, not the connection in it, because the writer also has to answer
  // for an empty one.
  CacheStoreCounts store(const std::vector<ImportedCache>& caches) {
    return store_imported_caches(connection, caches);
  }

  // Gives nullopt both for no row and for a NULL column, so a test that expects nullopt should be
  // sure that the row exists.
  std::optional<std::string> text(const std::string& sql) {
    sqlite::Statement s(db(), sql);
    if (!s.step()) return std::nullopt;
    return s.column_text_opt(0);
  }
  std::int64_t number(const std::string& sql) {
    sqlite::Statement s(db(), sql);
    EXPECT_TRUE(s.step()) << sql;
    return s.column_int64(0);
  }
  void exec(const std::string& sql) { sqlite::execute_script(db(), sql.c_str()); }

  // Returns an empty string if nothing is thrown, so comparing with an expected text then fails.
  // Exceptions of other types pass through and fail the test by themselves.
  std::string error_of(const std::function<void()>& body) {
    try {
      body();
    } catch (const Error& e) {
      return e.text();
    }
    return "";
  }

  // The directory is declared before the connection, so it exists when the database is opened and
  // is destroyed after the connection has closed.
  testing::TempDir dir;
  std::optional<sqlite::Connection> connection;
};

TEST_F(ImportWriterTest, NewAndUpdatedCountsAndDuplicateCodes) {
  auto a = cache("GC1");
  a.logs = {log("1", "GC1"), log("2", "GC1")};
  auto b = cache("GC1");
  b.name = "Second";
  b.logs = {log("2", "GC1"), log("3", "GC1")};
  // GC1 comes twice in one list: the first record counts as imported, the second as updated, and
  // GC2 as imported. Likewise logs 1, 2 and 3 are new, while log 2 in the second record is an
  // update.
  const auto counts = store({a, b, cache("GC2")});
  EXPECT_EQ(counts.imported, 2u);
  EXPECT_EQ(counts.updated, 1u);
  EXPECT_EQ(counts.logs_imported, 3u);
  EXPECT_EQ(counts.logs_updated, 1u);
  EXPECT_EQ(text("SELECT name FROM caches WHERE gc_code='GC1'"), "Second");
  // Two rows for three records: the repeated code does not get a second one.
  EXPECT_EQ(number("SELECT COUNT(*) FROM cache_desc_pending"), 2);
  EXPECT_EQ(number("SELECT user_flag FROM caches WHERE gc_code='GC2'"), 0);
}

TEST_F(ImportWriterTest, ReimportKeepsWhatTheUserHas) {
  exec(
      "INSERT INTO caches (gc_code, name, lat, lon, user_flag, personal_note, user_data_1, user_data_2, "
      "user_data_3, "
      "user_data_4, has_corrected_coords, orig_lat, orig_lon, found_date, found_log_id, favorite_points, "
      "elevation, "
      "difficulty, country, found) VALUES ('GC1', 'Old', 1.5, 2.5, 1, 'my note', 'u1', 'u2', 'u3', 'u4', 1, "
      "50, 10, "
      "'2020-01-01', 77, 12, 345, 2, 'DE', 1)");
  // The record leaves the user's columns unset. A note of blanks counts as no note, and the
  // elevation 9000.5 must not displace the stored 345.
  auto c = cache("GC1");
  c.personal_note = "   ";
  c.elevation = 9000.5;
  const auto counts = store({c});
  EXPECT_EQ(counts.updated, 1u);
  sqlite::Statement s(
      db(),
      "SELECT name, lat, lon, user_flag, personal_note, user_data_1, user_data_4, has_corrected_coords, "
      "orig_lat, orig_lon, found_date, found_log_id, favorite_points, elevation, difficulty, country, found "
      "FROM caches WHERE gc_code = 'GC1'");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.column_text(0), "Name GC1");
  EXPECT_EQ(s.column_double(1), 1.5);  // the stored corrected coordinates stay
  EXPECT_EQ(s.column_double(2), 2.5);
  EXPECT_EQ(s.column_int64(3), 1);
  EXPECT_EQ(s.column_text(4), "my note");
  EXPECT_EQ(s.column_text(5), "u1");
  EXPECT_EQ(s.column_text(6), "u4");
  EXPECT_EQ(s.column_int64(7), 1);
  EXPECT_EQ(s.column_double(8), 50);
  EXPECT_EQ(s.column_double(9), 10);
  EXPECT_EQ(s.column_text(10), "2020-01-01");
  EXPECT_EQ(s.column_int64(11), 77);
  EXPECT_EQ(s.column_int64(12), 12);
  EXPECT_EQ(s.column_double(13), 345);
  EXPECT_TRUE(s.is_null(14));  // plain columns take the record's value, NULL included
  EXPECT_TRUE(s.is_null(15));
  // The found flag is taken from the record too: it was seeded as 1 and ends as 0, although
  // found_date and found_log_id stay.
  EXPECT_EQ(s.column_int64(16), 0);
}

TEST_F(ImportWriterTest, CorrectedRecordMovesCoordinatesAndFlagsOverwrite) {
  exec(
      "INSERT INTO caches (gc_code, name, lat, lon, has_corrected_coords, user_flag) VALUES ('GC1', 'Old', "
      "1, 2, 1, 1)");
  auto c = cache("GC1");
  c.has_corrected_coords = true;
  // An explicit false differs from an unset flag: it clears the stored 1, which an unset flag left
  // standing in the test before.
  c.user_flag = false;
  c.personal_note = "new note";
  store({c});
  EXPECT_EQ(text("SELECT lat || ',' || lon || ',' || user_flag || ',' || personal_note FROM caches"),
            "52.5,13.4,0,new note");
  // Without corrected coordinates in the record a cache without the mark takes the new position.
  exec("UPDATE caches SET has_corrected_coords = 0");
  // The mark was cleared by hand, so lat 10 is taken over. SQLite writes a REAL as "10.0" when it
  // is joined to text.
  auto moved = cache("GC1");
  moved.lat = 10;
  store({moved});
  EXPECT_EQ(text("SELECT lat || ',' || has_corrected_coords FROM caches"), "10.0,0");
}

TEST_F(ImportWriterTest, NewCacheValues) {
  auto c = cache("GC1");
  c.personal_note = "  ";
  // NaN has no meaning as a height and must end up as NULL in the table.
  c.elevation = std::numeric_limits<double>::quiet_NaN();
  c.user_flag = true;
  store({c});
  EXPECT_EQ(text("SELECT personal_note FROM caches"), std::nullopt);
  EXPECT_EQ(text("SELECT elevation FROM caches"), std::nullopt);
  EXPECT_EQ(number("SELECT user_flag FROM caches"), 1);
  // 19 characters is the length of a date with a time to the second, such as 2024-01-01T12:00:00.
  EXPECT_EQ(number("SELECT length(imported_at) FROM caches"), 19);
}

TEST_F(ImportWriterTest, AttributesReplaceOnlyWhenGiven) {
  auto c = cache("GC1");
  c.attributes = {{1, true, "Dogs"}, {2, false, "Night"}, {3, true, "Old"}};
  store({c});
  // An empty attribute list means that the record says nothing about attributes, so the three
  // stored ones stay.
  auto without = cache("GC1");
  store({without});
  EXPECT_EQ(number("SELECT COUNT(*) FROM cache_attributes"), 3);
  auto two = cache("GC1");
  // A list that is given replaces the whole set: 1, 2 and 3 disappear. Id 5 occurs twice and the
  // later entry wins, giving "5:0:B".
  two.attributes = {{5, true, "A"}, {5, false, "B"}, {6, true, "C"}};
  store({two});
  EXPECT_EQ(text("SELECT group_concat(attribute_id || ':' || inc || ':' || name, ' ') FROM "
                 "(SELECT * FROM cache_attributes ORDER BY attribute_id)"),
            "5:0:B 6:1:C");
}

TEST_F(ImportWriterTest, LogsMoveToTheRecordsCacheAndOldLogsStay) {
  auto a = cache("GC1");
  a.logs = {log("1", "GC1"), log("2", "GC1")};
  store({a});
  auto b = cache("GC2");
  // Log 1 is known under GC1 already, so it counts as updated and changes its cache. Log 2 is
  // missing from this import but is not deleted.
  b.logs = {log("1", "GC2")};
  const auto counts = store({b});
  EXPECT_EQ(counts.logs_updated, 1u);
  EXPECT_EQ(text("SELECT gc_code FROM cache_logs WHERE log_id = '1'"), "GC2");
  EXPECT_EQ(text("SELECT gc_code FROM cache_logs WHERE log_id = '2'"), "GC1");
}

TEST_F(ImportWriterTest, FailingLogStoresNothingOfTheList) {
  // The trigger makes SQLite refuse one particular log, so the failure comes after GC1 and the log
  // "ok" have been written.
  exec(
      "CREATE TRIGGER fail_log BEFORE INSERT ON cache_logs WHEN NEW.log_id = 'BAD' BEGIN SELECT RAISE(ABORT, "
      "'boom'); END");
  auto a = cache("GC1");
  auto b = cache("GC2");
  b.logs = {log("ok", "GC2"), log("BAD", "GC2")};
  EXPECT_EQ(error_of([&] { store({a, b, cache("GC3")}); }), "Fehler beim Speichern von Log 'BAD': boom");
  EXPECT_EQ(number("SELECT COUNT(*) FROM caches"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM cache_logs"), 0);
  // Autocommit is on again only when no transaction is open, so this shows that the failed import
  // rolled back and did not leave the connection inside one.
  EXPECT_TRUE(sqlite3_get_autocommit(db()));
}

TEST_F(ImportWriterTest, FailingCacheGivesItsCode) {
  exec(
      "CREATE TRIGGER fail_cache BEFORE INSERT ON caches WHEN NEW.gc_code = 'GCBAD' BEGIN SELECT "
      "RAISE(ABORT, 'nope'); END");
  // GC1 precedes the failing cache and would have been stored, yet the table must be empty
  // afterwards.
  EXPECT_EQ(error_of([&] {
              store({cache("GC1"), cache("GCBAD")});
            }),
            "Fehler beim Speichern von 'GCBAD': nope");
  EXPECT_EQ(number("SELECT COUNT(*) FROM caches"), 0);
}

TEST_F(ImportWriterTest, NoConnection) {
  std::optional<sqlite::Connection> none;
  // Both writers must report the missing database as an Error with the same text rather than
  // access an empty optional.
  EXPECT_EQ(error_of([&] { store_imported_caches(none, {cache("GC1")}); }), kNoActiveDatabase);
  EXPECT_EQ(error_of([&] { store_imported_waypoints(none, {ImportedWaypoint{}}); }), kNoActiveDatabase);
}

TEST_F(ImportWriterTest, WaypointsUpsertAndMarkParents) {
  store({cache("GC1"), cache("GC2"), cache("GC3")});
  auto wp = [](const std::string& code, const std::string& parent, const std::string& name,
               std::optional<std::string> comment = std::nullopt) {
    ImportedWaypoint w;
    w.code = code;
    w.parent_gc_code = parent;
    w.prefix = code.substr(0, 2);
    w.name = name;
    w.lat = 1;
    w.lon = 2;
    w.comment = std::move(comment);
    w.url = "u";
    return w;
  };
  // PK1 marks its parent through its name and FN2 through its comment, whatever the case of the
  // letters. PK3 has neither text. XX9 belongs to a cache that is not stored; it is still saved
  // and counted, but there is no parent to mark.
  auto counts = store_imported_waypoints(
      connection,
      {wp("PK1", "GC1", "Original Coordinates"), wp("FN2", "GC2", "Final", "see CORRECTED coordinates"),
       wp("PK3", "GC3", "Parking"), wp("XX9", "GC9", "corrected coordinates")});
  EXPECT_EQ(counts.imported, 4u);
  // Each item is the code followed by the flag: "GC11" is GC1 with 1 and "GC30" is GC3 with 0.
  EXPECT_EQ(text("SELECT group_concat(gc_code || has_corrected_coords, ' ') FROM caches"), "GC11 GC21 GC30");
  auto again = wp("PK3", "GC3", "Parking moved");
  // An update writes the missing URL as NULL instead of keeping the old "u".
  again.url.reset();
  counts = store_imported_waypoints(connection, {again});
  EXPECT_EQ(counts.updated, 1u);
  EXPECT_EQ(text("SELECT name || ',' || IFNULL(url, 'NULL') FROM waypoints WHERE code = 'PK3'"),
            "Parking moved,NULL");
  EXPECT_EQ(number("SELECT COUNT(*) FROM waypoints"), 4);
}

}  // namespace
}  // namespace trevanto::import

namespace trevanto::import {
namespace {

// A negative value is a size in KiB and a positive one a number of pages, so -3000 stands for 3000
// KiB.
std::int64_t cache_size_of(sqlite3* db) {
  sqlite::Statement size(db, "PRAGMA cache_size");
  EXPECT_TRUE(size.step());
  return size.column_int64(0);
}

// The size is changed for the lifetime of an ImportCacheSize object. Each object gets its own
// block, so that its destructor has run before the next check.
TEST_F(ImportWriterTest, LargerPageCacheOnlyForLargeImportsAndRestoredAfter) {
  sqlite::execute_script(db(), "PRAGMA cache_size = -3000");
  {
    const ImportCacheSize small(db(), 1 << 20);  // a small file into a small database
    EXPECT_EQ(cache_size_of(db()), -3000);
  }
  {
    // The threshold itself already counts as large, whereas the 1 MiB above left the setting
    // untouched.
    const ImportCacheSize large(db(), ImportCacheSize::kLargeBytes);
    EXPECT_EQ(cache_size_of(db()), -ImportCacheSize::kKibibytes);
  }
  EXPECT_EQ(cache_size_of(db()), -3000);
}

}  // namespace
}  // namespace trevanto::import

/*
 * Checks the rules for database files by calling the functions directly, with no command session
 * in between. Name validation runs from one table of cases, in which a flag decides whether a
 * returned name or a thrown Error is expected. The recent-list and status tests fill an
 * app::AppRecord by hand and pass it to remember_recent_database() or refresh_db_status(), which
 * work on that record. Most files are filler bytes, since only name, existence and size matter
 * there; the test of the row counts opens a real database.
 */
#include "db/database_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/app_state.h"
#include "db/schema.h"
#include "support/temp_dir.h"
#include "support/test_names.h"

namespace trevanto::db {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::TempDir;

// Creates the file, or truncates an existing one, and fills it with `bytes` characters. The
// content is no valid database, so it only suits code that does not open the file.
void touch(const fs::path& path, std::size_t bytes = 0) {
  std::ofstream out(path, std::ios::binary);
  out << std::string(bytes, 'x');
}

// `ok` decides how `expected` is read, so a row with the wrong flag compares a name with an error
// text.
struct NameCase {
  const char* input;
  const char* expected;  // the bare name, or the error text
  bool ok;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of NameCase.
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

constexpr const char* kEmpty = "Bitte einen gültigen Datenbanknamen eingeben.";
constexpr const char* kInvalid = "Der Datenbankname enthält ungültige Zeichen (\\ / : * ? \" < > |).";

class NameRuleTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRuleTest, ValidatesAndStripsEndings) {
  const NameCase& c = GetParam();
  if (c.ok) {
    EXPECT_EQ(validate_database_file_name(c.input), c.expected);
  } else {
    // The error text has to be compared, so the exception is caught by hand. If nothing is thrown,
    // FAIL() records the failure and returns from the test.
    try {
      validate_database_file_name(c.input);
      FAIL() << "accepted " << c.input;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.text()), c.expected);
    }
  }
}

// Spaces are trimmed before and after stripping, so "x .db" gives "x"; the no-break and em spaces
// count too. Endings match in lower case only, and stripping does not go on until none is left:
// "a.db.sqlite3" keeps its ".db". "..db" is refused because "." remains, while "..." is accepted.
INSTANTIATE_TEST_SUITE_P(
    Names, NameRuleTest,
    ::testing::Values(NameCase{"  Tour 2024.sqlite ", "Tour 2024", true}, NameCase{"a.db.db", "a", true},
                      NameCase{"a.sqlite.db", "a", true}, NameCase{"a.db.sqlite3", "a.db", true},
                      NameCase{"a.DB", "a.DB", true}, NameCase{"x .db", "x", true},
                      NameCase{"\u00a0Caf\u00e9\u2003", "Caf\u00e9", true}, NameCase{".db", kEmpty, false},
                      NameCase{".sqlite.db", kEmpty, false}, NameCase{"   ", kEmpty, false},
                      NameCase{"", kEmpty, false}, NameCase{"a/b", kInvalid, false},
                      NameCase{"x:y", kInvalid, false}, NameCase{"..", kInvalid, false},
                      NameCase{".", kInvalid, false}, NameCase{"a\tb", kInvalid, false},
                      NameCase{"a\\b", kInvalid, false}, NameCase{"a|b", kInvalid, false},
                      NameCase{"q?", kInvalid, false}, NameCase{"\"x\"", kInvalid, false},
                      NameCase{"a\x7f", kInvalid, false}, NameCase{"a\u0085b", kInvalid, false},
                      NameCase{"..db", kInvalid, false}, NameCase{"...", "...", true}),
    [](const auto& info) {
      // GoogleTest wants unique test names made of letters, digits and underscores. Inputs such as
      // "a/b" or the empty one do not qualify, so the name is built by a helper that also gets the
      // index.
      return trevanto::testing::case_name(
          std::string(info.param.ok ? "accepts_" : "refuses_") + info.param.input, info.index);
    });

TEST(DatabaseNamesTest, DisplayName) {
  EXPECT_EQ(database_display_name("/x/Tour 2024.db"), "Tour 2024");
  // Only the last extension goes. A name like ".db" has none and stays whole, and a path without a
  // usable file name, such as "/x/.." or "/", is shown in full.
  EXPECT_EQ(database_display_name("/x/a.b.sqlite"), "a.b");
  EXPECT_EQ(database_display_name("/x/.db"), ".db");
  EXPECT_EQ(database_display_name("/x/plain"), "plain");
  EXPECT_EQ(database_display_name("/x/.."), "/x/..");
  EXPECT_EQ(database_display_name("/"), "/");
  // The byte 0xff is not valid UTF-8 and turns into the replacement character U+FFFD, so the name
  // can still be put into JSON.
  EXPECT_EQ(database_display_name(fs::path("/x/bad\xff.db")), "bad\xef\xbf\xbd");
}

TEST(SamePathTest, ComparesFilesNotTexts) {
  TempDir dir;
  touch(dir / "Tour.db");
  touch(dir / "tour.db");
  // The folder has to exist, because the file system can resolve "sub/.." only through a real
  // "sub".
  fs::create_directory(dir / "sub");
  fs::create_symlink(dir / "Tour.db", dir / "link.db");
  fs::create_hard_link(dir / "Tour.db", dir / "hard.db");

  EXPECT_TRUE(same_path(dir / "Tour.db", dir / "Tour.db"));
  EXPECT_FALSE(same_path(dir / "Tour.db", dir / "tour.db")) << "letter case makes two files";
  EXPECT_TRUE(same_path(dir / "Tour.db", dir / "link.db"));
  // A hard link has a path of its own that no normalising would turn into "Tour.db", so this needs
  // a comparison of file identity.
  EXPECT_TRUE(same_path(dir / "Tour.db", dir / "hard.db"));
  EXPECT_TRUE(same_path(dir / "Tour.db", fs::path(dir.path().native() + "//sub/../Tour.db")));
  // Missing files: the normalised absolute path, letter case included.
  EXPECT_TRUE(same_path(dir / "gone.db", fs::path(dir.path().native() + "/./sub/../gone.db")));
  EXPECT_FALSE(same_path(dir / "gone.db", dir / "Gone.db"));
  // One file exists and the other does not, so they can never be the same.
  EXPECT_FALSE(same_path(dir / "gone.db", dir / "Tour.db"));
  EXPECT_TRUE(same_path(dir.path(), fs::path(dir.path().native() + "/")));
}

TEST(RecentListTest, RememberKeepsFifteenUniqueNewestFirst) {
  TempDir dir;
  app::AppRecord record;
  // None of these files exist, so entries are compared by normalised path. The sixteenth pushes
  // out db1 and leaves db16 to db2.
  for (int i = 1; i <= 16; ++i) remember_recent_database(record, dir / ("db" + std::to_string(i) + ".db"));
  ASSERT_EQ(record.config.recent_dbs.size(), 15u);
  EXPECT_EQ(record.config.recent_dbs.front(), (dir / "db16.db").native());
  EXPECT_EQ(record.config.recent_dbs.back(), (dir / "db2.db").native());

  // The double slash names the db5 entry already in the list. That entry is replaced by the new
  // spelling and not joined by it, so exactly one match remains.
  remember_recent_database(record, fs::path(dir.path().native() + "//db5.db"));
  EXPECT_EQ(record.config.recent_dbs.size(), 15u);
  EXPECT_EQ(record.config.recent_dbs.front(), dir.path().native() + "//db5.db");
  EXPECT_EQ(std::count_if(record.config.recent_dbs.begin(), record.config.recent_dbs.end(),
                          [&](const std::string& e) { return e.find("db5.db") != std::string::npos; }),
            1);
  // Another letter case is another file.
  remember_recent_database(record, dir / "DB5.db");
  EXPECT_EQ(record.config.recent_dbs.size(), 15u);
  // "DB5.db" is now in front and has moved the earlier entry to index 1; the limit of 15 dropped
  // the last one instead.
  EXPECT_EQ(record.config.recent_dbs[1], dir.path().native() + "//db5.db");

  // prepend_recent_database() does not apply the limit itself: 15 entries become 16.
  std::vector<std::string> list(15, "x");
  prepend_recent_database(list, "y");
  EXPECT_EQ(list.size(), 16u);
  EXPECT_EQ(list.front(), "y");
}

TEST(StatusTest, ListsRecentEntriesThenFolderFiles) {
  TempDir dir;
  app::AppRecord record;
  record.databases_dir = dir / "databases";
  fs::create_directory(record.databases_dir);
  const fs::path& folder = record.databases_dir;
  // The scan accepts endings in any letter case, unlike the name rule above. It leaves out
  // "liste.db3" for its ending, ".db" for having no stem, "x.db" for being a folder and
  // "dangling.db" for its missing target.
  touch(folder / "Tour.DB", 10);
  touch(folder / "alt.SQLITE3", 20);
  touch(folder / "B.db", 30);
  touch(folder / "a.db", 40);
  touch(folder / "liste.db3");
  touch(folder / ".db");
  fs::create_directory(folder / "x.db");
  touch(dir / "outside.db", 50);
  fs::create_symlink(dir / "outside.db", folder / "link.sqlite");
  fs::create_symlink(dir / "missing.db", folder / "dangling.db");

  // Holds a missing file, which must stay listed, and "a.db" in two spellings, which must appear
  // once.
  record.config.recent_dbs = {(dir / "gone.db").native(), (folder / "a.db").native(),
                              (dir.path() / "databases" / "." / "a.db").native()};
  DbStatus status = refresh_db_status(record);
  std::vector<std::string> names;
  for (const auto& e : status.recent_databases) names.push_back(fs::path(e.path).filename().native());
  // The two recent entries lead; the folder files follow in byte order, capitals before small
  // letters, without "a.db" again.
  EXPECT_THAT(names, ElementsAre("gone.db", "a.db", "B.db", "Tour.DB", "alt.SQLITE3", "link.sqlite"));
  EXPECT_FALSE(status.recent_databases[0].exists);
  EXPECT_EQ(status.recent_databases[0].size_bytes, 0u);
  EXPECT_FALSE(status.recent_databases[0].is_managed);
  EXPECT_TRUE(status.recent_databases[1].is_managed);
  EXPECT_EQ(status.recent_databases[1].size_bytes, 40u);
  EXPECT_EQ(status.recent_databases[5].size_bytes, 50u) << "a link is listed with its target's size";
  EXPECT_EQ(status.recent_databases[3].name, "Tour");
  EXPECT_EQ(status.cache_count, 0u);
  EXPECT_FALSE(status.active_path);
  EXPECT_EQ(status.databases_dir, folder.native());
}

// Committed rows still in the WAL belong to the database: its shown size is the file's plus its WAL's.
TEST(StatusTest, SizeCountsTheWalFile) {
  TempDir dir;
  app::AppRecord record;
  record.databases_dir = dir / "databases";
  fs::create_directory(record.databases_dir);
  touch(record.databases_dir / "a.db", 164);
  touch(record.databases_dir / "a.db-wal", 927);
  touch(record.databases_dir / "a.db-shm", 32);
  touch(record.databases_dir / "b.db", 10);
  DbStatus status = refresh_db_status(record);
  // The companion files lie in the same folder but must not show up as databases of their own.
  ASSERT_EQ(status.recent_databases.size(), 2u);
  EXPECT_EQ(status.recent_databases[0].size_bytes, 164u + 927u) << "the index file does not count";
  EXPECT_EQ(status.recent_databases[1].size_bytes, 10u);
}

TEST(StatusTest, JsonKeysInOrder) {
  DbStatus status;
  status.databases_dir = "/d";
  status.cache_count = 3;
  status.recent_databases.push_back({"/d/a.db", "a", true, true, 12});
  // Compares the complete text, because a comparison of parsed objects would not notice a changed
  // key order. Unset optional values appear as null.
  EXPECT_EQ(dump_json(to_json(status)),
            R"({"databasesDir":"/d","activePath":null,"activeName":null,"cacheCount":3,"waypointCount":0,)"
            R"("logCount":0,"recentDatabases":[{"path":"/d/a.db","name":"a","exists":true,"isManaged":true,)"
            R"("sizeBytes":12}]})");
}

TEST(StatusTest, CountsAreZeroWhenAQueryFails) {
  TempDir dir;
  app::AppRecord record;
  record.databases_dir = dir / "databases";
  record.connection = open_connection(dir / "a.db");
  init_schema(record.connection->get());
  // No open command runs here, so connection and active path are set by hand; the status takes the
  // counts from one and the name from the other.
  record.active_db_path = (dir / "a.db").native();
  sqlite::execute_script(record.connection->get(),
                         "INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC1', 'a', 1, 2);"
                         "INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) "
                         "VALUES ('L1', 'GC1', '2024-01-01', 'Found it', 'me', 't');"
                         "DROP TABLE waypoints;");
  // With the waypoints table dropped, that one count falls back to 0. The error neither escapes
  // nor affects the other two counts, which stay at 1.
  DbStatus status = refresh_db_status(record);
  EXPECT_EQ(status.cache_count, 1u);
  EXPECT_EQ(status.waypoint_count, 0u);
  EXPECT_EQ(status.log_count, 1u);
  EXPECT_EQ(status.active_name, std::optional<std::string>("a"));
}

TEST(SqliteFileNameTest, RelativeFileColonIsNotAUri) {
  // SQLite can read a name that begins with "file:" as a URI, and "mode=memory" would then mean a
  // database without a file. The leading "./" keeps it a plain relative path; an absolute path
  // begins with a slash and needs no change.
  EXPECT_EQ(sqlite_file_name("file:x.db?mode=memory"), "./file:x.db?mode=memory");
  EXPECT_EQ(sqlite_file_name("/tmp/file:x.db"), "/tmp/file:x.db");
}

}  // namespace
}  // namespace trevanto::db

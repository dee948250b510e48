// Files of other programs handed to open_database or as a transfer's target: refused, and not changed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "support/gsak_fixture.h"
#include "support/import_harness.h"

namespace trevanto::db {
namespace {

namespace fs = std::filesystem;
using testing::ImportHarness;

// Binary mode keeps every byte as it is, so two results are equal only if the file did not change.
// A file that can't be opened reads as empty.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns void because the ASSERT macros need it; a failed one leaves this helper, not the calling
// test. The connection is closed before returning, so the file is complete when its bytes are
// taken.
void make_sqlite(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// make must leave a finished, closed file at the given path; error is the full text expected from
// either command.
struct ForeignCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* error;
};

// The four files fail at different points: a table without gc_code, no caches table at all, a
// caches table that has gc_code but lacks name, and 5000 letters without the header of an SQLite
// file.
const ForeignCase kForeignFiles[] = {
    {"gsak.db3", [](const fs::path& p) { testing::GsakFixture fixture(p.string()); },
     "Datenbank-Schema konnte nicht initialisiert werden: no such column: gc_code"},
    {"places.sqlite",
     [](const fs::path& p) { make_sqlite(p, "CREATE TABLE moz_places (id INTEGER, url TEXT)"); },
     "Datenbank-Schema konnte nicht initialisiert werden: no such table: caches"},
    {"half.db",
     [](const fs::path& p) {
       make_sqlite(p, "CREATE TABLE caches (id INTEGER PRIMARY KEY, gc_code TEXT, cache_type)");
     },
     "Datenbank-Schema konnte nicht initialisiert werden: no such column: name"},
    {"notes.db", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << std::string(5000, 'n'); },
     "Datenbank-Schema konnte nicht initialisiert werden: file is not a database"},
};

TEST(ForeignFile, OpenDatabaseRefusesItAndLeavesItsBytes) {
  for (const auto& c : kForeignFiles) {
    SCOPED_TRACE(c.name);
    ImportHarness h(false);
    const fs::path path = h.dir / c.name;
    c.make(path);
    // Taken after the file is made and before the command runs, so any difference comes from the
    // command.
    const std::string before = file_bytes(path);
    auto outcome = h.call("open_database", {{"path", path.string()}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, c.error);
    EXPECT_EQ(file_bytes(path), before);
    // Switching a database to write-ahead logging changes its header and can leave this file
    // beside it, so neither may have happened. The refused connection must not be kept in the
    // record either.
    EXPECT_FALSE(fs::exists(path.string() + "-wal"));
    EXPECT_FALSE(h.state().record.connection);
  }
}

TEST(ForeignFile, ATransferTargetIsRefusedBeforeAnythingIsWritten) {
  for (const auto& c : kForeignFiles) {
    SCOPED_TRACE(c.name);
    ImportHarness h;
    // The source needs a cache to move, otherwise the transfer would have nothing to lose.
    h.add_cache("GC1");
    const fs::path path = h.dir / c.name;
    c.make(path);
    const std::string before = file_bytes(path);
    auto outcome = h.call("transfer_caches_to_database", {{"request",
                                                           {{"mode", "move"},
                                                            {"gcCodes", {"GC1"}},
                                                            {"targetDbPath", path.string()},
                                                            {"conflictPolicy", "skip"}}}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, c.error);
    EXPECT_EQ(file_bytes(path), before);
    // A move takes caches out of the source, so GC1 must still be there after the target was
    // refused.
    EXPECT_EQ(h.rows("SELECT gc_code FROM caches"), std::vector<std::string>{"GC1"});
  }
}

// An empty file and one of ours of an earlier version are still opened (and brought up to date).
TEST(ForeignFile, EmptyAndOwnOlderFilesAreOpened) {
  ImportHarness h(false);
  const fs::path empty = h.dir / "empty.db";
  // SQLite treats a file of zero length as a new, empty database.
  std::ofstream(empty).close();
  auto outcome = h.call("open_database", {{"path", empty.string()}});
  EXPECT_TRUE(outcome.ok) << outcome.text;
  const fs::path older = h.dir / "older.db";
  // This table has the gc_code and name columns whose absence gets a foreign file refused, but no
  // personal_note.
  make_sqlite(
      older,
      "CREATE TABLE caches (id INTEGER PRIMARY KEY AUTOINCREMENT, gc_code TEXT NOT NULL UNIQUE, name TEXT "
      "NOT NULL, cache_type TEXT, container TEXT, difficulty REAL, terrain REAL, lat REAL, lon REAL, "
      "placed_by TEXT, owner TEXT, placed_date TEXT, country TEXT, state TEXT, available INTEGER, "
      "archived INTEGER, found INTEGER, short_description TEXT, long_description TEXT, encoded_hints "
      "TEXT, url TEXT, imported_at TEXT)");
  outcome = h.call("open_database", {{"path", older.string()}});
  EXPECT_TRUE(outcome.ok) << outcome.text;
  // The count of 1 shows that opening added the missing column to the existing table.
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM pragma_table_info('caches') WHERE name = 'personal_note'"),
            std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace trevanto::db

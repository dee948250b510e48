// Database-file commands through the real trevanto-cmd binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "db/schema.h"
#include "support/cmd_session.h"
#include "support/temp_dir.h"

namespace trevanto::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A current database with `caches` caches, one waypoint and one log each.
void make_database(const fs::path& path, int caches) {
  // An explicit commit at the end makes all rows one transaction. With `caches` 0 the loop is
  // skipped and the result is an empty database with the full schema. Tests pass different counts
  // so that a later count tells which file they are looking at.
  sqlite::Connection c = db::open_connection(path);
  db::init_schema(c.get());
  sqlite::Transaction t(c.get());
  sqlite::Statement cache(c.get(), "INSERT INTO caches (gc_code, name, lat, lon) VALUES (?1, 'n', 50, 8)");
  sqlite::Statement waypoint(
      c.get(), "INSERT INTO waypoints (code, parent_gc_code, name, lat, lon) VALUES (?1, ?2, 'w', 50, 8)");
  sqlite::Statement log(c.get(),
                        "INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) "
                        "VALUES (?1, ?2, '2024-01-01', 'Found it', 'me', 't')");
  for (int i = 0; i < caches; ++i) {
    // Round 0 writes cache "GC1000" with waypoint "WP0" and log "L0". The cache goes first because
    // the other two rows name its code.
    std::string code = "GC" + std::to_string(1000 + i);
    cache.bind(1, code).run();
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so each of
    // the three is reset before the next round.
    cache.reset();
    waypoint.bind(1, "WP" + std::to_string(i)).bind(2, code).run();
    waypoint.reset();
    log.bind(1, "L" + std::to_string(i)).bind(2, code).run();
    log.reset();
  }
  t.commit();
}

// The recursive part starts at 1 and adds rows while i < 300, giving the codes GCW1 to GCW300.
// They cannot collide with the "GC1000" style codes of make_database(), so a database made with
// one cache holds 301 afterwards.
constexpr const char* kInsert300 =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
    "INSERT INTO caches (gc_code, name, lat, lon) SELECT 'GCW' || i, 'n', 1, 2 FROM n;";

// Counts through a connection of its own, so the result comes from the file and not from what the
// program reports. Opening a database can create or clean up its companion files; tests that check
// those files or raw bytes do so before calling this.
std::uint64_t caches_in(const fs::path& path) {
  sqlite::Connection c = db::open_connection(path);
  return db::count_rows(c.get(), "caches");
}

// The suffix is appended to the whole file name, as SQLite does it: "Alt.db" becomes "Alt.db-wal".
// Joining with operator/ would name an entry below the file instead.
fs::path with_wal(const fs::path& path) { return fs::path(path.native() + "-wal"); }

// Binary mode keeps the bytes as they are, so two results can be compared for an unchanged file. A
// file that cannot be opened gives an empty string, not an error.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Keeps the order of the status list, because the tests check which entry comes first.
std::vector<std::string> recent_paths(const json& status) {
  std::vector<std::string> out;
  for (const auto& e : status["recentDatabases"]) out.push_back(e["path"].get<std::string>());
  return out;
}

// Every test gets a new folder and a new session, so no settings or databases carry over. The
// helpers ok() and err() send one command and check its outcome, then hand back the value or the
// error text for closer checks.
class DatabaseFilesCmdTest : public ::testing::Test {
 protected:
  fs::path databases() const { return s.data_dir() / "databases"; }
  fs::path settings() const { return s.data_dir() / "config.json"; }
  json settings_json() const { return json::parse(read_text(settings())); }
  // Uses EXPECT and not ASSERT because a fatal assertion cannot be used in a function that returns
  // a value. After a failure the test therefore goes on with whatever value the answer holds.
  json ok(const std::string& cmd, const json& args = json::object()) {
    auto a = s.call(cmd, args);
    EXPECT_TRUE(a.ok) << cmd << ": " << a.error();
    return a.value;
  }
  // The counterpart of ok(): the command has to fail. An unexpected success is reported with the
  // returned value, and the test continues.
  std::string err(const std::string& cmd, const json& args = json::object()) {
    auto a = s.call(cmd, args);
    EXPECT_FALSE(a.ok) << cmd << " succeeded: " << a.value.dump();
    return a.error();
  }
  // Declared before the session, so it is destroyed after it: the folder still exists while the
  // session shuts down.
  TempDir files;
  CmdSession s;
};

TEST_F(DatabaseFilesCmdTest, StatusWithoutDatabase) {
  json status = ok("get_db_status");
  EXPECT_EQ(status["databasesDir"], databases().native());
  EXPECT_TRUE(status["activePath"].is_null());
  EXPECT_TRUE(status["activeName"].is_null());
  EXPECT_EQ(status["cacheCount"], 0);
  EXPECT_EQ(status["waypointCount"], 0);
  EXPECT_EQ(status["logCount"], 0);
  EXPECT_EQ(status["recentDatabases"], json::array());
  // Comes after the status call on purpose: a status query that saved defaults would have created
  // the file by now.
  EXPECT_FALSE(fs::exists(settings())) << "reading the status writes nothing";
}

TEST_F(DatabaseFilesCmdTest, CreateMakesTheDatabaseActiveAndRemembersIt) {
  // The name is trimmed, loses its ".sqlite" ending and then gets ".db": "  Tour 2024.sqlite  "
  // becomes "Tour 2024" and the file "Tour 2024.db".
  json status = ok("create_database", {{"name", "  Tour 2024.sqlite  "}});
  fs::path file = databases() / "Tour 2024.db";
  EXPECT_EQ(status["activePath"], file.native());
  EXPECT_EQ(status["activeName"], "Tour 2024");
  ASSERT_EQ(status["recentDatabases"].size(), 1u);
  // The size covers the database and its WAL. fs::file_size() throws for a missing file, so this
  // comparison also requires the WAL file to exist while the database is active. It stands before
  // caches_in(), whose extra connection could change the WAL.
  EXPECT_EQ(status["recentDatabases"][0],
            json({{"path", file.native()},
                  {"name", "Tour 2024"},
                  {"exists", true},
                  {"isManaged", true},
                  {"sizeBytes", fs::file_size(file) + fs::file_size(with_wal(file))}}));
  EXPECT_EQ(caches_in(file), 0u);
  json config = settings_json();
  EXPECT_EQ(config["active_db"], file.native());
  EXPECT_EQ(config["recent_dbs"], json::array({file.native()}));
}

// One raw name as a user might type it, with the complete error text it must produce.
struct CreateErrorCase {
  const char* name;
  const char* error;
};

TEST_F(DatabaseFilesCmdTest, CreateRefusesBadAndTakenNames) {
  // This database makes the last case of the table a duplicate: "Tour.db" is stripped to "Tour"
  // before the check for a taken name.
  ok("create_database", {{"name", "Tour"}});
  std::string before = read_text(settings());
  // Stripping comes before the empty check: " .sqlite.db " is trimmed, loses both endings and has
  // nothing left, so it gets the same text as blank input.
  for (const auto& [name, error] : {
           CreateErrorCase{".db", "Bitte einen gültigen Datenbanknamen eingeben."},
           CreateErrorCase{" .sqlite.db ", "Bitte einen gültigen Datenbanknamen eingeben."},
           CreateErrorCase{"   ", "Bitte einen gültigen Datenbanknamen eingeben."},
           CreateErrorCase{"a/b", "Der Datenbankname enthält ungültige Zeichen (\\ / : * ? \" < > |)."},
           CreateErrorCase{"x:y", "Der Datenbankname enthält ungültige Zeichen (\\ / : * ? \" < > |)."},
           CreateErrorCase{"..", "Der Datenbankname enthält ungültige Zeichen (\\ / : * ? \" < > |)."},
           CreateErrorCase{"a\tb", "Der Datenbankname enthält ungültige Zeichen (\\ / : * ? \" < > |)."},
           CreateErrorCase{"Tour.db", "Eine Datenbank mit dem Namen 'Tour' existiert bereits."},
       })
    EXPECT_EQ(err("create_database", {{"name", name}}), error) << name;
  // Compares the raw bytes, so a refused name may not even cause an equivalent rewrite of the
  // settings.
  EXPECT_EQ(read_text(settings()), before);
  EXPECT_EQ(ok("get_db_status")["activeName"], "Tour");
  // Another letter case is another database on this file system.
  EXPECT_EQ(ok("create_database", {{"name", "tour"}})["activeName"], "tour");
  EXPECT_EQ(err("create_database", {}),
            "invalid args `name` for command `create_database`: "
            "command create_database missing required key name");
}

TEST_F(DatabaseFilesCmdTest, OpenCountsRowsAndRefusesMissingOrCorruptFiles) {
  fs::path good = files / "Gut.sqlite";
  make_database(good, 3);
  json status = ok("open_database", {{"path", good.native()}});
  EXPECT_EQ(status["activePath"], good.native());
  EXPECT_EQ(status["activeName"], "Gut");
  EXPECT_EQ(status["cacheCount"], 3);
  EXPECT_EQ(status["waypointCount"], 3);
  EXPECT_EQ(status["logCount"], 3);
  // The file lies in the test's own folder and not below the databases folder, which is what makes
  // an entry managed.
  EXPECT_FALSE(status["recentDatabases"][0]["isManaged"]);

  fs::path missing = files / "fehlt.db";
  EXPECT_EQ(err("open_database", {{"path", missing.native()}}),
            "Datenbankdatei '" + missing.native() + "' wurde nicht gefunden.");
  fs::path junk = files / "kaputt.db";
  {
    // SQLite reads the header only on first access, so this file passes the plain open and fails
    // when the schema is applied. That explains the wording of the expected error.
    std::ofstream out(junk, std::ios::binary);
    out << std::string(8192, 'z');
  }
  EXPECT_EQ(err("open_database", {{"path", junk.native()}}),
            "Datenbank-Schema konnte nicht initialisiert werden: file is not a database");
  json after = ok("get_db_status");
  // A failed open must not close or replace the current database, so path and count are still
  // those of the good file.
  EXPECT_EQ(after["activePath"], good.native()) << "the previous database stays active";
  EXPECT_EQ(after["cacheCount"], 3);
  EXPECT_EQ(read_text(junk), std::string(8192, 'z'));
  // Neither the missing nor the corrupt file may enter the recent list; a path is remembered only
  // after a successful open.
  EXPECT_EQ(settings_json()["recent_dbs"], json::array({good.native()}));
}

TEST_F(DatabaseFilesCmdTest, OpenSixteenDatabasesKeepsFifteen) {
  // Each open puts its file at the front. After db16 the list would hold 16 entries, so the
  // oldest, db1, drops out: index 0 is db16 and index 14 is db2.
  for (int i = 1; i <= 16; ++i) {
    fs::path p = files / ("db" + std::to_string(i) + ".db");
    make_database(p, 0);
    ok("open_database", {{"path", p.native()}});
  }
  json recent = settings_json()["recent_dbs"];
  ASSERT_EQ(recent.size(), 15u);
  EXPECT_EQ(recent[0], (files / "db16.db").native());
  EXPECT_EQ(recent[14], (files / "db2.db").native());
  // Reopening one moves it to the front, also under another spelling of the same path.
  std::string other_form = files.path().native() + "/./db9.db";
  json status = ok("open_database", {{"path", other_form}});
  // The entry takes over the spelling used last, so the front holds the text with "/./" and not
  // the one stored earlier.
  EXPECT_EQ(recent_paths(status).front(), other_form);
  EXPECT_EQ(settings_json()["recent_dbs"].size(), 15u);
  EXPECT_EQ(status["recentDatabases"].size(), 15u);
}

TEST_F(DatabaseFilesCmdTest, StatusListsFolderFilesAfterRecentEntries) {
  ok("create_database", {{"name", "Zeta"}});
  // These two files are placed in the folder without any command, so only a scan of the folder can
  // find them.
  make_database(databases() / "B.db", 0);
  make_database(databases() / "a.db", 0);
  fs::path outside = files / "aussen.db";
  make_database(outside, 1);
  ok("open_database", {{"path", outside.native()}});
  // Removes the file of the active database behind the program's back. The entry has to stay in
  // the list, marked as not existing and with size 0.
  fs::remove(outside);
  std::vector<std::string> names;
  json status = ok("get_db_status");
  for (const auto& e : status["recentDatabases"]) names.push_back(e["name"]);
  // The recent entries come first, newest first: "aussen", then "Zeta". The remaining folder files
  // follow in byte order, where the capital "B" sorts before the small "a". "Zeta" is also in the
  // folder but is not listed twice.
  EXPECT_THAT(names, ::testing::ElementsAre("aussen", "Zeta", "B", "a"));
  EXPECT_FALSE(status["recentDatabases"][0]["exists"]);
  EXPECT_EQ(status["recentDatabases"][0]["sizeBytes"], 0);
}

TEST_F(DatabaseFilesCmdTest, RenameKeepsFolderAndExtension) {
  fs::path alt = files / "Alt.sqlite";
  make_database(alt, 2);
  ok("open_database", {{"path", alt.native()}});
  // The new name carries no ending, so the file keeps the ".sqlite" of the old one and stays in
  // its folder.
  json status = ok("rename_database", {{"path", alt.native()}, {"newName", "Neu"}});
  fs::path neu = files / "Neu.sqlite";
  EXPECT_EQ(status["activePath"], neu.native());
  EXPECT_EQ(status["activeName"], "Neu");
  EXPECT_EQ(status["cacheCount"], 2);
  EXPECT_FALSE(fs::exists(alt));
  // The companions must not stay behind under the old name, where SQLite would pair them with any
  // new "Alt.sqlite".
  EXPECT_FALSE(fs::exists(files / "Alt.sqlite-wal"));
  EXPECT_FALSE(fs::exists(files / "Alt.sqlite-shm"));
  EXPECT_EQ(caches_in(neu), 2u);
  json config = settings_json();
  EXPECT_EQ(config["active_db"], neu.native());
  EXPECT_EQ(config["recent_dbs"], json::array({neu.native()}));

  // The same name: nothing changes and the settings file is not written.
  fs::remove(settings());
  EXPECT_EQ(ok("rename_database", {{"path", neu.native()}, {"newName", "Neu"}})["activePath"], neu.native());
  EXPECT_FALSE(fs::exists(settings()));
}

TEST_F(DatabaseFilesCmdTest, RenameNeverReplacesAnotherFile) {
  fs::path alt = files / "Alt.sqlite";
  // The names differ only in letter case, so this test needs a case-sensitive file system. The
  // cache counts 2 and 5 show afterwards that neither file took the place of the other.
  fs::path lower = files / "alt.sqlite";
  make_database(alt, 2);
  make_database(lower, 5);
  ok("open_database", {{"path", alt.native()}});
  EXPECT_EQ(err("rename_database", {{"path", alt.native()}, {"newName", "alt"}}),
            "Eine Datenbank mit dem Namen 'alt' existiert bereits.");
  EXPECT_EQ(caches_in(lower), 5u);
  EXPECT_EQ(caches_in(alt), 2u);
  EXPECT_EQ(ok("get_db_status")["activePath"], alt.native());
}

TEST_F(DatabaseFilesCmdTest, RenameThatOnlyChangesLetterCase) {
  fs::path alt = files / "Alt.sqlite";
  make_database(alt, 2);
  ok("open_database", {{"path", alt.native()}});
  // No "alt.sqlite" exists here, so unlike in the test above the change of case goes through. The
  // recent list must hold the new spelling alone, without the old one beside it.
  json status = ok("rename_database", {{"path", alt.native()}, {"newName", "alt"}});
  fs::path lower = files / "alt.sqlite";
  EXPECT_EQ(status["activePath"], lower.native());
  EXPECT_FALSE(fs::exists(alt));
  EXPECT_EQ(caches_in(lower), 2u);
  EXPECT_EQ(recent_paths(status), std::vector<std::string>{lower.native()});
}

TEST_F(DatabaseFilesCmdTest, RenameErrors) {
  fs::path missing = files / "fehlt.db";
  EXPECT_EQ(err("rename_database", {{"path", missing.native()}, {"newName", "x"}}),
            "Datenbankdatei '" + missing.native() + "' wurde nicht gefunden.");
  fs::path a = files / "a.db";
  make_database(a, 0);
  // " .db " is empty once it is trimmed and stripped. The source file exists, so the name rule is
  // what refuses the call.
  EXPECT_EQ(err("rename_database", {{"path", a.native()}, {"newName", " .db "}}),
            "Bitte einen gültigen Datenbanknamen eingeben.");
  // The slash alone makes the name invalid, so a rename cannot move a file into another folder.
  EXPECT_EQ(err("rename_database", {{"path", a.native()}, {"newName", "../x"}}),
            "Der Datenbankname enthält ungültige Zeichen (\\ / : * ? \" < > |).");
  EXPECT_TRUE(fs::exists(a));
}

TEST_F(DatabaseFilesCmdTest, RenameOfInactiveDatabaseAddsItToTheFront) {
  ok("create_database", {{"name", "Aktiv"}});
  // This file was never opened through a command, so it is not in the recent list before the
  // rename.
  fs::path other = files / "other";
  make_database(other, 4);
  // "Aktiv" stays the open database while the renamed file moves to the front of the list. The
  // front entry is therefore not necessarily the active one.
  json status = ok("rename_database", {{"path", other.native()}, {"newName", "Umbenannt"}});
  fs::path renamed = files / "Umbenannt.db";  // no extension: "db"
  EXPECT_EQ(status["activeName"], "Aktiv");
  EXPECT_EQ(recent_paths(status).front(), renamed.native());
  EXPECT_EQ(caches_in(renamed), 4u);
}

// Committed pages that only the WAL file holds survive the rename of the active database.
TEST_F(DatabaseFilesCmdTest, RenameOfActiveDatabaseKeepsPagesNotYetCheckpointed) {
  fs::path alt = files / "Alt.db";
  make_database(alt, 1);
  ok("open_database", {{"path", alt.native()}});
  {
    // Automatic checkpoints are off for this connection, so its commit stays in the WAL. Closing
    // it at the end of the block does not checkpoint either, because SQLite does that only on the
    // last connection and the program still has the file open.
    sqlite::Connection writer = db::open_connection(alt);
    sqlite::execute_script(writer.get(), "PRAGMA wal_autocheckpoint = 0;");
    sqlite::execute_script(writer.get(), kInsert300);
  }
  // Guards the setup: without pages in the WAL the rest of the test would pass without showing
  // anything.
  ASSERT_GT(fs::file_size(files / "Alt.db-wal"), 0u) << "the new rows must still be in the WAL file";
  json status = ok("rename_database", {{"path", alt.native()}, {"newName", "Neu"}});
  // One cache from make_database() plus the 300 inserted rows. A rename that moved only the main
  // file would lose the 300.
  EXPECT_EQ(status["cacheCount"], 301);
  // Closing the session first means the renamed file is counted on its own, after the program has
  // let go of it.
  s.close();
  EXPECT_EQ(caches_in(files / "Neu.db"), 301u);
}

// Pages still in the WAL file reach the database file when it is switched away from or closed, so the
// listed size counts them. An idle second connection keeps SQLite from checkpointing on its own.
TEST_F(DatabaseFilesCmdTest, SwitchingOrClosingCheckpointsSoTheSizeCountsTheData) {
  for (const char* leave : {"create_database", "remove_recent_database"}) {
    SCOPED_TRACE(leave);
    // Each round uses a file named after its command, so the second does not meet the database of
    // the first.
    fs::path alt = files / (std::string(leave) + ".db");
    make_database(alt, 1);
    // Taken before the insert as the baseline: the main file can only be larger later if the WAL
    // pages were copied into it.
    auto before = fs::file_size(alt);
    ok("open_database", {{"path", alt.native()}});
    sqlite::Connection keeper = db::open_connection(alt);
    {
      sqlite::Connection writer = db::open_connection(alt);
      sqlite::execute_script(writer.get(), "PRAGMA wal_autocheckpoint = 0;");
      sqlite::execute_script(writer.get(), kInsert300);
    }
    ASSERT_GT(fs::file_size(with_wal(alt)), 0u) << "the new rows must still be in the WAL file";
    // The two commands leave the database in different ways: one switches to a new database, the
    // other closes the active one and takes it off the list.
    json status = std::string(leave) == "create_database" ? ok(leave, {{"name", "Andere"}})
                                                          : ok(leave, {{"path", alt.native()}});
    // The idle connection keeps the WAL file in existence, so its size can be read. Length zero
    // means that its content was moved over and the file truncated.
    EXPECT_EQ(fs::file_size(with_wal(alt)), 0u);
    EXPECT_GT(fs::file_size(alt), before);
    // Only the create_database round reaches the size check. In the other round the entry has left
    // the list, and the file is outside the databases folder, so no entry matches.
    for (const auto& entry : status["recentDatabases"]) {
      if (entry["path"] != alt.native()) continue;
      EXPECT_EQ(entry["sizeBytes"], fs::file_size(alt));
    }
  }
}

// A checkpoint that cannot complete (another connection still reads the file) leaves everything as it was.
TEST_F(DatabaseFilesCmdTest, RenameIsRefusedWhileTheWalCannotBeCheckpointed) {
  fs::path alt = files / "Alt.db";
  make_database(alt, 1);
  ok("open_database", {{"path", alt.native()}});
  sqlite::Connection writer = db::open_connection(alt);
  sqlite::execute_script(writer.get(), "PRAGMA wal_autocheckpoint = 0;");
  sqlite::execute_script(writer.get(), kInsert300);
  sqlite::Connection reader = db::open_connection(alt);
  // BEGIN alone takes no snapshot in SQLite; the SELECT starts the read. While it is open, the
  // checkpoint cannot empty the WAL, which is the condition this test needs.
  sqlite::execute_script(reader.get(), "BEGIN; SELECT COUNT(*) FROM caches;");

  std::string error = err("rename_database", {{"path", alt.native()}, {"newName", "Neu"}});
  // Only the fixed beginning is compared; what follows the colon is the detail of the cause.
  EXPECT_THAT(error,
              ::testing::StartsWith("Datenbank '" + alt.native() + "' konnte nicht umbenannt werden: "));
  EXPECT_TRUE(fs::exists(alt));
  EXPECT_FALSE(fs::exists(files / "Neu.db"));
  // The refusal must leave a working connection behind: the count is 301, including the rows that
  // are still in the WAL.
  json status = ok("get_db_status");
  EXPECT_EQ(status["activePath"], alt.native());
  EXPECT_EQ(status["cacheCount"], 301);

  // Once the read transaction ends, nothing holds the WAL any more and the very same command
  // succeeds. This shows that the open reader was the reason for the refusal.
  sqlite::execute_script(reader.get(), "COMMIT;");
  reader.close();
  writer.close();
  EXPECT_EQ(ok("rename_database", {{"path", alt.native()}, {"newName", "Neu"}})["cacheCount"], 301);
}

TEST_F(DatabaseFilesCmdTest, DeleteRemovesFileCompanionsAndRecentEntry) {
  ok("create_database", {{"name", "Weg"}});
  fs::path file = databases() / "Weg.db";
  ASSERT_TRUE(fs::exists(file));
  json status = ok("delete_database", {{"path", file.native()}});
  EXPECT_TRUE(status["activePath"].is_null());
  EXPECT_EQ(status["recentDatabases"], json::array());
  // The empty suffix stands for the database file itself, so one loop covers the file and both
  // companions.
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(file.native() + suffix)) << suffix;
  json config = settings_json();
  EXPECT_TRUE(config["active_db"].is_null());
  EXPECT_EQ(config["recent_dbs"], json::array());

  // A path whose file is gone already: success, and the entry leaves the list.
  fs::path gone = files / "gone.db";
  make_database(gone, 0);
  ok("open_database", {{"path", gone.native()}});
  // Creating another database switches away from "gone.db", so the file is neither active nor open
  // when it is removed from disk.
  ok("create_database", {{"name", "Bleibt"}});
  fs::remove(gone);
  status = ok("delete_database", {{"path", gone.native()}});
  EXPECT_EQ(recent_paths(status), std::vector<std::string>{(databases() / "Bleibt.db").native()});
  EXPECT_EQ(status["activeName"], "Bleibt");
}

TEST_F(DatabaseFilesCmdTest, DeleteOfOneFileLeavesItsCaseTwinAlone) {
  fs::path upper = files / "Tour.db";
  fs::path lower = files / "tour.db";
  make_database(upper, 1);
  make_database(lower, 2);
  // The open order makes "Tour.db" the active database and "tour.db" the older entry. Path
  // comparison that ignored letter case would close or unlist the wrong one.
  ok("open_database", {{"path", lower.native()}});
  ok("open_database", {{"path", upper.native()}});
  json status = ok("delete_database", {{"path", lower.native()}});
  EXPECT_EQ(status["activePath"], upper.native());
  EXPECT_EQ(status["cacheCount"], 1);
  EXPECT_EQ(recent_paths(status), std::vector<std::string>{upper.native()});
  EXPECT_TRUE(fs::exists(upper));
  EXPECT_FALSE(fs::exists(lower));
}

TEST_F(DatabaseFilesCmdTest, RemoveRecentKeepsTheFile) {
  fs::path file = files / "Liste.db";
  make_database(file, 1);
  ok("open_database", {{"path", file.native()}});
  // Removing the active entry also closes the database, so the path is null and the count is 0,
  // yet the file keeps its row.
  json status = ok("remove_recent_database", {{"path", file.native()}});
  EXPECT_TRUE(status["activePath"].is_null());
  EXPECT_EQ(status["cacheCount"], 0);
  EXPECT_EQ(status["recentDatabases"], json::array());
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(caches_in(file), 1u);
  EXPECT_TRUE(settings_json()["active_db"].is_null());
}

TEST_F(DatabaseFilesCmdTest, BackupTargetExtensionRules) {
  fs::path sqlite3_source = files / "quelle.sqlite3";
  fs::path bare_source = files / "quelle";
  make_database(sqlite3_source, 2);
  make_database(bare_source, 3);
  // `target` is what the caller asks for and `written` the file that must result, both relative to
  // the test folder.
  struct Case {
    fs::path source;
    std::string target;
    std::string written;
  };
  // A target without an extension takes that of the source, or ".db" if the source has none
  // either. The lone dot of "b3." counts as an extension and is kept. In ".b4" the leading dot
  // belongs to the name, so ".sqlite3" is added. "b5.bak" stays although the source differs, and
  // the trailing slashes of "b6//" are dropped. Missing folders such as "sub/dir" are created.
  for (const auto& c :
       {Case{sqlite3_source, "b1", "b1.sqlite3"}, Case{bare_source, "b2", "b2.db"},
        Case{sqlite3_source, "b3.", "b3."}, Case{sqlite3_source, "sub/dir/.b4", "sub/dir/.b4.sqlite3"},
        Case{sqlite3_source, "b5.bak", "b5.bak"}, Case{bare_source, "b6//", "b6.db"}}) {
    fs::path target = files / c.target;
    auto a = s.call("backup_database", {{"sourcePath", c.source.native()}, {"targetPath", target.native()}});
    ASSERT_TRUE(a.ok) << a.error();
    EXPECT_EQ(a.value, (files / c.written).native());
    // The sources hold 2 and 3 caches, so the count proves that the right one was copied.
    EXPECT_EQ(caches_in(files / c.written), c.source == bare_source ? 3u : 2u);
  }
  EXPECT_TRUE(ok("get_db_status")["activePath"].is_null()) << "a backup changes no state";
  EXPECT_FALSE(fs::exists(settings()));
  // No temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(files.path()))
    EXPECT_EQ(entry.path().filename().native().find("tmp-"), std::string::npos) << entry.path();
}

TEST_F(DatabaseFilesCmdTest, BackupOfActiveDatabaseIncludesUncheckpointedPages) {
  fs::path source = files / "aktiv.db";
  make_database(source, 1);
  ok("open_database", {{"path", source.native()}});
  {
    // The new row is committed but stays in the WAL, because automatic checkpoints are off and the
    // program keeps the file open. A copy of the main file alone would have 1 cache; the backup
    // must have 2.
    sqlite::Connection writer = db::open_connection(source);
    sqlite::execute_script(writer.get(),
                           "PRAGMA wal_autocheckpoint = 0;"
                           "INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GCNEU', 'n', 1, 2);");
  }
  fs::path target = files / "sicherung.db";
  EXPECT_EQ(ok("backup_database", {{"sourcePath", source.native()}, {"targetPath", target.native()}}),
            target.native());
  EXPECT_EQ(caches_in(target), 2u);
  EXPECT_EQ(ok("get_db_status")["activePath"], source.native());
}

// A blank target (or a bare "." or "..") is refused; nothing is written in the working folder.
TEST_F(DatabaseFilesCmdTest, BackupRefusesABlankTarget) {
  fs::path source = files / "Tour.db";
  make_database(source, 1);
  // The last target has text in it but ends in "..", so it names a folder and gives no file name
  // for the backup.
  for (const std::string& target :
       std::vector<std::string>{"", " ", "\t\n", ".", "..", files.path().native() + "/.."}) {
    EXPECT_EQ(err("backup_database", {{"sourcePath", source.native()}, {"targetPath", target}}),
              "Bitte einen Zielpfad für das Backup angeben.")
        << "[" << target << "]";
  }
  EXPECT_FALSE(fs::exists(fs::current_path() / ".db"));
  EXPECT_FALSE(fs::exists(fs::current_path() / ". .db"));
}

TEST_F(DatabaseFilesCmdTest, BackupRefusesTheSourceAndOpenDatabasesUnderAnyName) {
  fs::path source = files / "Tour.db";
  make_database(source, 2);
  fs::create_symlink(source, files / "link.db");
  const std::string same = "Zielpfad für das Backup darf nicht mit der Quelldatenbank identisch sein.";
  // Four ways to reach the source: its own path, an unnormalised spelling, a symbolic link, and
  // "Tour", which becomes "Tour.db" only once the extension is added. The comparison therefore has
  // to use the completed target.
  for (const std::string& target : {source.native(), files.path().native() + "//./Tour.db",
                                    (files / "link.db").native(), (files / "Tour").native()})
    EXPECT_EQ(err("backup_database", {{"sourcePath", source.native()}, {"targetPath", target}}), same)
        << target;
  EXPECT_EQ(caches_in(source), 2u);

  // The active database is not overwritten by a backup of another one.
  fs::path active = files / "aktiv.db";
  make_database(active, 7);
  ok("open_database", {{"path", active.native()}});
  // The active database is refused with the same text as the source, although the source here is a
  // different file.
  EXPECT_EQ(err("backup_database", {{"sourcePath", source.native()}, {"targetPath", active.native()}}), same);
  EXPECT_EQ(ok("get_db_status")["cacheCount"], 7);

  // On this file system another letter case names another file.
  fs::path twin = files / "tour.db";
  EXPECT_EQ(ok("backup_database", {{"sourcePath", source.native()}, {"targetPath", twin.native()}}),
            twin.native());
  EXPECT_EQ(caches_in(twin), 2u);
  EXPECT_EQ(caches_in(source), 2u);

  fs::path missing = files / "fehlt.db";
  EXPECT_EQ(
      err("backup_database", {{"sourcePath", missing.native()}, {"targetPath", (files / "x.db").native()}}),
      "Datenbankdatei '" + missing.native() + "' wurde nicht gefunden.");
}

TEST_F(DatabaseFilesCmdTest, BackupReplacesAnExistingTargetAndItsCompanions) {
  fs::path source = files / "quelle.db";
  make_database(source, 4);
  fs::path target = files / "ziel.db";
  make_database(target, 9);
  // Plants companions that do not belong to the coming content. Left beside the new file, they
  // would be taken by SQLite as part of it.
  for (const char* suffix : {"-wal", "-shm"}) std::ofstream(target.native() + suffix) << "stale";
  EXPECT_EQ(ok("backup_database", {{"sourcePath", source.native()}, {"targetPath", target.native()}}),
            target.native());
  // Checked before caches_in() opens the target, since a connection may create these files itself.
  EXPECT_FALSE(fs::exists(target.native() + "-wal"));
  EXPECT_FALSE(fs::exists(target.native() + "-shm"));
  EXPECT_EQ(caches_in(target), 4u);

  // A missing target leaves stray companion files of that name alone.
  fs::path fresh = files / "neu.db";
  std::ofstream(fresh.native() + "-wal") << "stray";
  ok("backup_database", {{"sourcePath", source.native()}, {"targetPath", fresh.native()}});
  // Reads only the stray file. Opening "neu.db" here could let SQLite change or remove it.
  EXPECT_EQ(read_text(fresh.native() + "-wal"), "stray");
}

TEST_F(DatabaseFilesCmdTest, FailedBackupLeavesTheOldBackupUntouched) {
  fs::path target = files / "sicherung.db";
  make_database(target, 6);
  std::string old_bytes = read_text(target);
  fs::path junk = files / "kaputt.db";
  // The source exists but is not a database, so the failure comes during the copy and not from the
  // check for a missing file.
  std::ofstream(junk, std::ios::binary) << std::string(8192, 'q');
  std::string error =
      err("backup_database", {{"sourcePath", junk.native()}, {"targetPath", target.native()}});
  EXPECT_THAT(error, ::testing::StartsWith("Backup konnte nicht erstellt werden: "));
  // The bytes are compared before caches_in() opens the file, because a connection could alter it.
  EXPECT_EQ(read_text(target), old_bytes);
  EXPECT_EQ(caches_in(target), 6u);
  for (const auto& entry : fs::directory_iterator(files.path()))
    EXPECT_EQ(entry.path().filename().native().find("tmp-"), std::string::npos) << entry.path();
}

TEST_F(DatabaseFilesCmdTest, BackupTargetFolderThatCannotBeCreated) {
  fs::path source = files / "quelle.db";
  make_database(source, 1);
  // A regular file stands where the target path needs a folder, so "datei/unter" cannot be
  // created. The error names that parent folder, not the backup file.
  std::ofstream(files / "datei") << "x";
  fs::path target = files / "datei" / "unter" / "b.db";
  EXPECT_THAT(err("backup_database", {{"sourcePath", source.native()}, {"targetPath", target.native()}}),
              ::testing::StartsWith("Zielordner '" + (files / "datei" / "unter").native() +
                                    "' konnte nicht erstellt werden: "));
}

// Each failing file command writes its answer once to "error.log" under its tag.
TEST_F(DatabaseFilesCmdTest, FailuresAreWrittenToTheErrorLog) {
  fs::path missing = files / "fehlt.db";
  fs::path folder_db = files / "ordner.db";
  // A folder that is not empty poses as the database, so it exists but cannot be removed like a
  // file. That makes the delete fail, while a path that is merely missing would count as success.
  fs::create_directories(folder_db / "inhalt");
  struct Case {
    const char* cmd;
    json args;
    const char* tag;
  };
  std::vector<Case> cases = {
      {"create_database", {{"name", "a/b"}}, "db.create"},
      {"open_database", {{"path", missing.native()}}, "db.open"},
      {"rename_database", {{"path", (files / "auch-fehlend.db").native()}, {"newName", "x"}}, "db.rename"},
      {"delete_database", {{"path", folder_db.native()}}, "db.delete"},
      {"backup_database",
       {{"sourcePath", missing.native()}, {"targetPath", (files / "b.db").native()}},
       "db.backup"},
  };
  std::vector<std::string> errors;
  // The answers are collected in the order of the cases, so errors[3] belongs to delete_database
  // and errors[i] can be matched with its tag below.
  for (const auto& c : cases) errors.push_back(err(c.cmd, c.args));
  EXPECT_THAT(errors[3], ::testing::StartsWith("Datenbankdatei '" + folder_db.native() +
                                               "' konnte nicht gelöscht werden: "));
  // Two successful commands follow the failures; the line count at the end shows that they add
  // nothing to the log.
  ok("get_db_status");
  ok("remove_recent_database", {{"path", missing.native()}});

  std::string log = read_text(s.data_dir() / "error.log");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Starts at the bracket that closes the field before the tag, so the varying front part of the
    // line does not matter. The newline at the end requires the whole error text and nothing after
    // it.
    std::string line = std::string("] [") + cases[i].tag + "] " + errors[i] + "\n";
    std::size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << cases[i].tag << " missing in:\n" << log;
    // Searches again one character after the first hit. If there was no hit, npos + 1 wraps to 0
    // and the search simply runs over the whole log again.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << cases[i].tag << " logged twice";
  }
  std::size_t lines = static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
  // One line for each failure and none besides; this also requires every message to fit on one
  // line.
  EXPECT_EQ(lines, cases.size()) << log;
  EXPECT_NE(log.find("[ERROR] [v0.4.20-alpha | linux] [db.open] Datenbankdatei"), std::string::npos);
}

TEST_F(DatabaseFilesCmdTest, ArgumentErrorsAreNotLogged) {
  // The paths need not exist: the missing key is reported before any file is looked at.
  EXPECT_EQ(err("rename_database", {{"path", "/x.db"}}),
            "invalid args `newName` for command `rename_database`: command rename_database missing required "
            "key newName");
  EXPECT_EQ(
      err("backup_database", {{"sourcePath", 1}, {"targetPath", "/t.db"}}),
      "invalid args `sourcePath` for command `backup_database`: invalid type: number, expected a string");
  EXPECT_FALSE(fs::exists(s.data_dir() / "error.log")) << read_text(s.data_dir() / "error.log");
}

// The stored active database is opened again at start.
TEST(DatabaseStartupCmdTest, LastActiveDatabaseIsReopened) {
  // The fixture is not used here, because its session would start before the settings file could
  // be written.
  TempDir xdg;
  fs::path data = xdg / "com.trevanto.app";
  fs::create_directories(data);
  fs::path file = xdg / "letzte.db";
  make_database(file, 2);
  // The active database is stored second on purpose. Start must move it to the front, while
  // "/anders.db" stays in the list although it was not opened.
  json stored = {{"active_db", file.native()}, {"recent_dbs", json::array({"/anders.db", file.native()})}};
  // The temporary stream is destroyed at the end of this statement, so the settings are flushed to
  // disk before the session starts.
  std::ofstream(data / "config.json") << stored.dump();
  CmdSession s(xdg.path());
  auto status = s.call("get_db_status");
  ASSERT_TRUE(status.ok) << status.error();
  EXPECT_EQ(status.value["activePath"], file.native());
  EXPECT_EQ(status.value["cacheCount"], 2);
  json config = json::parse(read_text(data / "config.json"));
  EXPECT_EQ(config["recent_dbs"], json::array({file.native(), "/anders.db"}));
  EXPECT_EQ(config["active_db"], file.native());
}

TEST(DatabaseStartupCmdTest, StoredDatabaseThatFailsToOpenLeavesNoneOpen) {
  TempDir xdg;
  fs::path data = xdg / "com.trevanto.app";
  fs::create_directories(data);
  fs::path junk = xdg / "kaputt.db";
  std::ofstream(junk, std::ios::binary) << std::string(8192, 'k');
  // Kept as text so that the file can be compared byte for byte after the start.
  std::string stored =
      json({{"active_db", junk.native()}, {"recent_dbs", json::array({junk.native()})}}).dump();
  std::ofstream(data / "config.json") << stored;
  CmdSession s(xdg.path());
  auto status = s.call("get_db_status");
  ASSERT_TRUE(status.ok);
  // A database that cannot be opened must not stop the program: the status call succeeds and
  // reports that none is active.
  EXPECT_TRUE(status.value["activePath"].is_null());
  EXPECT_EQ(read_text(data / "config.json"), stored) << "nothing is rewritten";
  EXPECT_EQ(read_text(junk), std::string(8192, 'k'));
}

}  // namespace
}  // namespace trevanto::testing

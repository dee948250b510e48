// The field-notes and Project-GC CSV imports through the real trevanto-cmd binary.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/cmd_session.h"

namespace trevanto::testing {
namespace {

// Direct access to the session's database file, for seeding and for reading what the commands stored.
class DatabaseFile {
 public:
  // Expectations in a constructor must be EXPECT_*, because ASSERT_* expands to a return statement
  // that a constructor does not allow. The commands work on the same file, so the five-second busy
  // timeout makes a statement wait for a lock instead of failing with SQLITE_BUSY.
  explicit DatabaseFile(const std::filesystem::path& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    sqlite3_busy_timeout(db_, 5000);
  }
  // sqlite3_close refuses to close while a prepared statement is open, which is why rows()
  // finalizes its statement before it returns.
  ~DatabaseFile() { sqlite3_close(db_); }
  // SQLite allocates the message on failure, so it is released with sqlite3_free; on success it
  // stays null and freeing it does nothing.
  void exec(const std::string& sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << " in: " << sql;
    sqlite3_free(message);
  }
  // Turns each result row into one string with "|" between the columns, so that a whole table
  // compares as a list of strings. NULL becomes "∅" and thus differs from an empty text. If
  // preparing fails, stmt stays null, the loop is skipped and an empty list comes back beside the
  // failed expectation.
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = sqlite3_column_text(stmt, i);
        row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "∅");
      }
      out.push_back(row);
    }
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Creates the database through the command first, since the INSERT needs the tables that this sets
// up, and then opens the same file directly. Each test therefore starts with three known caches.
class MoreImportsCmd : public ::testing::Test {
 protected:
  MoreImportsCmd() {
    auto created = s.call("create_database", {{"name", "scenario"}});
    EXPECT_TRUE(created.ok) << created.error();
    db = std::make_unique<DatabaseFile>(s.data_dir() / "databases" / "scenario.db");
    // One cache not found, one already found with a date and 5 points, and one whose code is
    // stored in lower case, so that matching against upper-case codes in the files is covered.
    db->exec(
        "INSERT INTO caches (gc_code, name, lat, lon, found, found_date, favorite_points) VALUES "
        "('GC12ABC', 'Eins', 48, 11, 0, NULL, NULL), ('GC22ABC', 'Zwei', 48, 11, 1, '2023-01-01', 5), "
        "('gc32abc', 'Drei', 48, 11, 0, NULL, 1)");
  }
  // Binary mode keeps the bytes as given. The temporary stream is destroyed at the end of its
  // statement, so the file is complete on disk before the path is handed to a command.
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = (files.path() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A log that does not exist reads as an empty string, so a search in it fails the expectation
  // rather than the read.
  std::string error_log() {
    std::ifstream in(s.data_dir() / "error.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Members are destroyed in reverse order: db closes its handle before the session object goes.
  CmdSession s;
  TempDir files;
  std::unique_ptr<DatabaseFile> db;
};

TEST_F(MoreImportsCmd, FieldNotesInUtf16MarkFoundAndStoreNotes) {
  // UTF-16 LE with byte-order mark, as GPS devices write geocache_visits.txt.
  std::u16string text =
      u"\uFEFFGC12ABC,2024-05-13T10:00Z,Found it,\"Danke, schöne Dose\"\r\n"
      u"GC32ABC,2024-05-14T09:00Z,Didn't find it,Nicht gefunden\r\n"
      u"GC32ABC,2024-05-14T09:00Z,Didn't find it,Zweiter Versuch\r\n"
      u"GC99XYZ,2024-05-15,Found it,\r\n"
      u"GC22ABC,2024-05-16,Found it\r\n"
      u"kaputt\r\n";
  std::string bytes;
  // Low byte first: U+FEFF becomes FF FE and "ö" (U+00F6) becomes F6 00.
  for (char16_t u : text) bytes += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  std::string path = write("geocache_visits.txt", bytes);

  auto answer = s.call("import_field_notes", {{"paths", {path}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(
      answer.value.dump(),
      R"({"alreadyFound":1,"entriesRead":5,"filesProcessed":1,"foundUpdated":1,"notFoundCodes":["GC99XYZ"],)"
      R"("notInDb":1,"notesSaved":3,"otherLogs":2,"skipped":1,"totalInDb":3,)"
      R"("warnings":["Zeile 6: Zu wenige Spalten (1)."]})");
  ASSERT_FALSE(answer.events.empty());
  EXPECT_EQ(answer.events.front()["event"], "transfer-progress");
  EXPECT_EQ(answer.events.front()["payload"]["label"], "geocache_visits.txt");
  EXPECT_EQ(answer.events.back()["payload"]["stage"], "saving");
  EXPECT_EQ(answer.events.back()["payload"]["current"], 5);

  // GC22ABC keeps its stored date although the file has a later visit, and a "Didn't find it"
  // leaves the found flag alone.
  EXPECT_EQ(db->rows("SELECT gc_code, found, found_date FROM caches ORDER BY id"),
            (std::vector<std::string>{"GC12ABC|1|2024-05-13", "GC22ABC|1|2023-01-01", "gc32abc|0|∅"}));
  // The log id joins the upper-case code, the raw time and the lower-case type; a second entry
  // with the same three parts gets ":2". The gc_code column keeps the cache's stored spelling
  // instead. GC22ABC's entry has no text and so no log.
  EXPECT_EQ(
      db->rows("SELECT log_id, gc_code, log_date, log_type, finder, text FROM cache_logs ORDER BY id"),
      (std::vector<std::string>{
          "fieldnote:GC12ABC:2024-05-13T10:00Z:found it|GC12ABC|2024-05-13|Found it|Field Note|"
          "Danke, schöne Dose",
          "fieldnote:GC32ABC:2024-05-14T09:00Z:didn't find it|gc32abc|2024-05-14|Didn't find it|Field "
          "Note|Nicht gefunden",
          "fieldnote:GC32ABC:2024-05-14T09:00Z:didn't find it:2|gc32abc|2024-05-14|Didn't find it|Field "
          "Note|Zweiter Versuch",
      }));

  // A second run stores nothing new.
  auto logs = db->rows("SELECT * FROM cache_logs ORDER BY id");
  // GC12ABC was set to found by the first run, so it now counts as already found together with
  // GC22ABC.
  auto again = s.call("import_field_notes", {{"paths", {path}}});
  ASSERT_TRUE(again.ok) << again.error();
  EXPECT_EQ(again.value["foundUpdated"], 0);
  EXPECT_EQ(again.value["alreadyFound"], 2);
  EXPECT_EQ(db->rows("SELECT * FROM cache_logs ORDER BY id"), logs);
}

TEST_F(MoreImportsCmd, ProjectGcCsvUpdatesExistingCaches) {
  std::string path = write("pgc.csv",
                           "GC-Code,Favoritenpunkte,Archivierte,Deaktivierte,Gefunden\n"
                           "GC12ABC,17,0,1,0\n"
                           "gc22abc,5,1,0,0\n"
                           "GC32ABC,\"1 000\",0,0,ja\n"
                           "GCNEU,3,0,0,0\n");
  auto answer = s.call("import_project_gc_csv", {{"path", path}});
  ASSERT_TRUE(answer.ok) << answer.error();
  // Points change for GC12ABC (none to 17) and GC32ABC (1 to 1000), while GC22ABC already has 5.
  // GCNEU is not in the database and is not added.
  EXPECT_EQ(
      answer.value.dump(),
      R"({"archivedUpdated":1,"disabledUpdated":1,"filesProcessed":1,"foundUpdated":1,"fpUpdated":2,)"
      R"("matchedInDb":3,"notInDb":1,"rowsRead":4,"skipped":0,"totalInDb":3,"updated":3,"warnings":[]})");
  // GC22ABC stays found despite the 0 in its row, and archiving it also takes away its available
  // flag.
  EXPECT_EQ(db->rows("SELECT gc_code, favorite_points, available, archived, found FROM caches ORDER BY id"),
            (std::vector<std::string>{"GC12ABC|17|0|0|0", "GC22ABC|5|0|1|1", "gc32abc|1000|1|0|1"}));
}

TEST_F(MoreImportsCmd, FileErrorsAnswerTheirTextsAndAreLogged) {
  auto before = db->rows("SELECT * FROM caches ORDER BY id");
  auto empty = s.call("import_project_gc_csv", {{"path", write("leer.csv", "")}});
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.error(), "Die CSV-Datei enthält keine Daten.");
  auto no_code = s.call("import_project_gc_csv", {{"path", write("x.csv", "Name;FP\nA;1\n")}});
  EXPECT_EQ(no_code.error(),
            "Keine gültige Project-GC-CSV erkannt: Spalte „GC-Code“ wurde in der Kopfzeile nicht gefunden.");
  // A field-notes file that cannot be read does not fail the command: it becomes a warning and is
  // left out of filesProcessed, whereas the CSV import above answers with an error.
  auto unreadable = s.call("import_field_notes", {{"paths", {(files.path() / "fehlt.txt").string()}}});
  ASSERT_TRUE(unreadable.ok) << unreadable.error();
  EXPECT_EQ(unreadable.value["filesProcessed"], 0);
  EXPECT_EQ(unreadable.value["warnings"][0],
            "fehlt.txt: Field-Notes-Datei konnte nicht gelesen werden: No such file or directory");
  EXPECT_EQ(db->rows("SELECT * FROM caches ORDER BY id"), before);
  std::string log = error_log();
  EXPECT_NE(log.find("import.project_gc_csv"), std::string::npos);
  EXPECT_NE(log.find("Die CSV-Datei enthält keine Daten."), std::string::npos);
}

}  // namespace
}  // namespace trevanto::testing

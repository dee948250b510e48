// A GSAK database import through the real trevanto-cmd binary, followed by field notes and a Project-GC
// CSV on the imported caches.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/cmd_session.h"
#include "support/gsak_fixture.h"

namespace trevanto::testing {
namespace {

// Opens the file read-only, so a wrong path cannot create a database. Columns are joined with "|",
// and NULL becomes "∅", which keeps it distinct from an empty string in the expectations. When
// preparing fails, stmt stays null, the loop is skipped and the result is empty, with the SQLite
// message in the recorded failure.
std::vector<std::string> query(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::vector<std::string> out;
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const auto* text = sqlite3_column_text(stmt, i);
      row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "∅");
    }
    out.push_back(row);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

TEST(GsakCmd, ImportThenFieldNotesThenProjectGc) {
  TempDir files;
  std::string gsak_path = (files.path() / "sqlite.db3").string();
  {
    // The inner block ends the fixture's life before the session starts, so the binary reads a
    // file the test no longer works on.
    GsakFixture gsak(gsak_path);
    // Values are SQL literals, so text carries its own quotes. With HasCorrected set, Latitude
    // ends up in lat (48.25) and LatOriginal in orig_lat (48.2).
    gsak.add_cache("GC1AAAA", {{"Name", "'Am Bach'"},
                               {"HasCorrected", "1"},
                               {"Latitude", "'48.25'"},
                               {"LatOriginal", "'48.2'"},
                               {"LonOriginal", "'11.4'"},
                               {"UserFlag", "1"}});
    // Without a Name the import stores "Cache GC2BBBB", and Status 'T' turns into available = 0.
    gsak.add_cache("GC2BBBB", {{"Status", "'T'"}, {"FavPoints", "3"}});
    // A row with an empty code is not stored; it accounts for "skipped":1 in the summary.
    gsak.add_cache("", {});
    gsak.exec(
        "INSERT INTO CacheMemo VALUES ('GC1AAAA', 'Kurz', 'Eine lange Beschreibung', 'Baum', '', 'Lösung "
        "42');"
        "INSERT INTO Attributes VALUES ('GC1AAAA', 8, 1);"
        "INSERT INTO Logs VALUES ('GC1AAAA', 9001, 'Found it', 'Jemand', '2024-03-01', '10:00:00', '', '', "
        "0, 5);"
        "INSERT INTO LogMemo VALUES ('GC1AAAA', 9001, 'TFTC');"
        "INSERT INTO Waypoints VALUES ('GC1AAAA', 'PK1AAAA', 'PK', 'Parken', 'Parking Area', '48.3', "
        "'11.3')");
  }
  CmdSession s;
  ASSERT_TRUE(s.call("create_database", {{"name", "gsak"}}).ok);
  auto db_file = s.data_dir() / "databases" / "gsak.db";

  auto summary = s.call("import_gsak_database", {{"path", gsak_path}});
  ASSERT_TRUE(summary.ok) << summary.error();
  // This compares text, so key order matters: here the keys come out alphabetically, while the
  // ImportHarness tests expect "updated" right after "imported".
  EXPECT_EQ(summary.value.dump(),
            R"({"filesProcessed":1,"imported":2,"logsImported":1,"logsUpdated":0,"skipped":1,"totalInDb":2,)"
            R"("updated":0,"warnings":[],"waypointsImported":1,"waypointsUpdated":0})");
  EXPECT_EQ(query(db_file,
                  "SELECT gc_code, name, lat, has_corrected_coords, orig_lat, orig_lon, user_flag, "
                  "personal_note, available, favorite_points FROM caches ORDER BY id"),
            (std::vector<std::string>{"GC1AAAA|Am Bach|48.25|1|48.2|11.4|1|Lösung 42|1|∅",
                                      "GC2BBBB|Cache GC2BBBB|48.1|0|∅|∅|0|∅|0|3"}));
  // GC2BBBB gets no memo row above, yet the index holds an entry for it too, hence 2 and not 1.
  EXPECT_EQ(query(db_file, "SELECT COUNT(*) FROM cache_desc_fts"), std::vector<std::string>{"2"});

  std::string notes = (files.path() / "visits.txt").string();
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the import reads it. The lower-case code must still match GC1AAAA.
  std::ofstream(notes) << "gc1aaaa,2024-06-01T12:00Z,Found it,Schöner Platz\n";
  auto noted = s.call("import_field_notes", {{"paths", {notes}}});
  ASSERT_TRUE(noted.ok) << noted.error();
  EXPECT_EQ(noted.value["foundUpdated"], 1);
  EXPECT_EQ(noted.value["notesSaved"], 1);

  std::string csv = (files.path() / "pgc.csv").string();
  // Only changed values count. GC2BBBB already has 3 points, so fpUpdated is 1 for GC1AAAA's 12;
  // GC1AAAA stays unarchived, so archivedUpdated is 1 for GC2BBBB.
  std::ofstream(csv) << "Code;FP;Archiviert\nGC1AAAA;12;0\nGC2BBBB;3;1\n";
  auto pgc = s.call("import_project_gc_csv", {{"path", csv}});
  ASSERT_TRUE(pgc.ok) << pgc.error();
  EXPECT_EQ(pgc.value["fpUpdated"], 1);
  EXPECT_EQ(pgc.value["archivedUpdated"], 1);

  EXPECT_EQ(
      query(db_file, "SELECT gc_code, found, found_date, favorite_points, archived FROM caches ORDER BY id"),
      (std::vector<std::string>{"GC1AAAA|1|2024-06-01|12|0", "GC2BBBB|0|∅|3|1"}));
  // The field note gets a generated log_id made of the upper-case code, the timestamp as written
  // and the lower-case log type. It is added beside the imported log 9001 and does not replace it.
  EXPECT_EQ(
      query(db_file, "SELECT log_id, text FROM cache_logs ORDER BY id"),
      (std::vector<std::string>{"9001|TFTC", "fieldnote:GC1AAAA:2024-06-01T12:00Z:found it|Schöner Platz"}));

  auto missing = s.call("import_gsak_database", {{"path", (files.path() / "nicht_da.db3").string()}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error(),
            "GSAK-Datei '" + (files.path() / "nicht_da.db3").string() + "' wurde nicht gefunden.");
}

// Files that are not GSAK databases answer their texts, are logged, and leave the database and the file as
// they were.
TEST(GsakCmd, FileErrorsAnswerTheirTextsAndAreLogged) {
  TempDir files;
  CmdSession s;
  ASSERT_TRUE(s.call("create_database", {{"name", "gsak"}}).ok);
  auto db_file = s.data_dir() / "databases" / "gsak.db";
  {
    GsakFixture gsak((files.path() / "gut.db3").string());
    gsak.add_cache("GC1AAAA", {});
  }
  // A successful import first gives the snapshot a row, so a later failure that emptied the table
  // would show up.
  ASSERT_TRUE(s.call("import_gsak_database", {{"path", (files.path() / "gut.db3").string()}}).ok);
  const auto before = query(db_file, "SELECT * FROM caches");

  const std::string missing = (files.path() / "fehlt.db3").string();
  const std::string text = (files.path() / "text.db3").string();
  const std::string empty = (files.path() / "leer.db3").string();
  std::ofstream(text) << "Das ist keine Datenbank.\n";
  // Leaves a zero-byte file, which SQLite accepts as a valid database without tables. It therefore
  // has to be rejected for lacking Caches, with the same text as the file that is not SQLite at
  // all.
  std::ofstream(empty).close();
  const std::string not_gsak =
      "Die ausgewählte Datei ist keine gültige GSAK-Datenbank (Tabelle 'Caches' fehlt).";
  struct Case {
    std::string path, error;
  };
  for (const auto& c : {Case{missing, "GSAK-Datei '" + missing + "' wurde nicht gefunden."},
                        Case{text, not_gsak}, Case{empty, not_gsak}}) {
    auto answer = s.call("import_gsak_database", {{"path", c.path}});
    EXPECT_FALSE(answer.ok) << c.path;
    EXPECT_EQ(answer.error(), c.error) << c.path;
  }
  // SELECT * covers every column of caches, so a partial change to the stored row would fail here
  // as well.
  EXPECT_EQ(query(db_file, "SELECT * FROM caches"), before);
  // SQLite can create a missing file or write to an empty one when it opens them for writing.
  // These two checks pin that the import does neither.
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);
  EXPECT_FALSE(std::filesystem::exists(missing));

  std::ifstream in(s.data_dir() / "error.log");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The log line carries the [import.gsak] tag followed by exactly the text the caller received,
  // ended by a newline.
  EXPECT_NE(log.find("[import.gsak] GSAK-Datei '" + missing + "' wurde nicht gefunden.\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("[import.gsak] " + not_gsak + "\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace trevanto::testing

/*
 * Drives import_gsak_database through ImportHarness and compares the summary, stored rows,
 * progress events and error log with literal expectations. fill_gsak writes the shared source
 * file, and the GsakImport fixture pairs it with a database that already holds GC2, so a single
 * import inserts, updates and skips caches. The failure tests build their own harness, because
 * they need a trigger that refuses a row or no open database. Expected values depend on the exact
 * rows in fill_gsak, so a change there has to be carried through to the summaries, row lists and
 * progress totals.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/gsak_fixture.h"
#include "support/import_harness.h"

namespace trevanto::import {
namespace {

using testing::GsakFixture;
using testing::ImportHarness;

// The fixture object is local and gone when this returns, so callers import a finished file.
void fill_gsak(const std::string& path) {
  GsakFixture gsak(path);
  // Sets the optional columns so that each mapping is visible in the result: CacheType 'M' becomes
  // Multi-cache, and the corrected position 48.5/11.5 is kept apart from the original 48.0/11.0.
  gsak.add_cache("GC1", {{"Name", "'Erster'"},
                         {"CacheType", "'M'"},
                         {"Latitude", "'48.5'"},
                         {"Longitude", "'11.5'"},
                         {"HasCorrected", "1"},
                         {"LatOriginal", "'48.0'"},
                         {"LonOriginal", "'11.0'"},
                         {"UserData", "'u1'"},
                         {"FoundByMeDate", "'2024-05-01'"},
                         {"Found", "1"},
                         {"Elevation", "512.5"},
                         {"UserFlag", "1"},
                         {"FavPoints", "4"}});
  // The padded UserData must be stored trimmed as "neu". Status 'T' gives available 0 and archived
  // 0.
  gsak.add_cache("GC2", {{"UserData", "' neu '"}, {"Status", "'T'"}});
  // Status 'X' gives available 0 and archived 1, unlike 'T'.
  gsak.add_cache("GC3", {{"Status", "'X'"}});
  // A code of blanks counts as no code, so this row is skipped and not stored.
  gsak.add_cache("  ");
  // Several values are irregular on purpose. 'N 48.5' is no plain number and ends as a NULL
  // log_lat while 11.5 is kept; finder id 0 becomes NULL; an empty time leaves only the date. The
  // parent 'gc1' must attach to GC1, and PK0003 has neither name nor type, so it falls back to its
  // code and "Waypoint".
  gsak.exec(
      "INSERT INTO CacheMemo VALUES ('GC1', 'Kurz', '<b>Lang</b>', 'Hinweis', 'https://coord.info/GC1', "
      "'Notiz'),"
      " ('GC3', '', 'Nur lang', '', '', '');"
      "INSERT INTO Attributes VALUES ('GC1', 1, 1), ('GC1', 6, 0);"
      "INSERT INTO Logs VALUES ('GC1', 101, 'Found it', 'Finder', '2024-05-01', '14:30:00', 'N 48.5', "
      "'11.5', 0, "
      "777), ('GC1', 102, 'Write note', 'Anderer', '2024-04-01', '', '48.4', '11.4', 1, 0);"
      "INSERT INTO LogMemo VALUES ('GC1', 101, 'Gefunden!'), ('GC1', 102, 'Notiz');"
      "INSERT INTO Waypoints VALUES ('GC1', 'PK0001', 'PK', 'Parkplatz', 'Parking Area', '48.51', '11.51'), "
      "('GC1', 'S10001', 'S1', 'Stage 1', 'Physical Stage', '48.52', '11.52'), "
      "('gc1', 'OR0001', 'OR', 'Original Coordinates', 'Reference Point', '48.0', '11.0'), "
      "('GC3', 'PK0003', 'PK', '', '', '48.6', '11.6'), ('GC3', 'RP0003', 'RP', 'Ref', '', '48.7', '11.7');"
      "INSERT INTO WayMemo VALUES ('GC1', 'PK0001', 'Parken', 'https://wp/1')");
}

class GsakImport : public ::testing::Test {
 protected:
  GsakImport() {
    path = (h.dir / "sqlite.db3").string();
    fill_gsak(path);
    // GC2 exists before the import, with values the file either lacks or contradicts, so the tests
    // can tell which side wins on an update.
    h.add_cache("GC2", "user_flag, personal_note, user_data_1, found_date",
                "1, 'meine Notiz', 'alt', '2020-01-01'");
  }
  ImportHarness h;
  std::string path;
};

TEST_F(GsakImport, ImportsCachesLogsAttributesAndWaypoints) {
  auto summary = h.ok("import_gsak_database", {{"path", path}});
  // GC1 and GC3 are new and GC2 is updated, making three caches in total. The five waypoints are
  // three for GC1, including the one filed under 'gc1', and two for GC3.
  EXPECT_EQ(summary.dump(),
            R"({"filesProcessed":1,"imported":2,"updated":1,"waypointsImported":5,"waypointsUpdated":0,)"
            R"("logsImported":2,"logsUpdated":0,"skipped":1,"totalInDb":3,"warnings":[]})");

  // For GC2 the file replaces 'alt' with 'neu' and resets user_flag from 1 to 0, but the note and
  // found date survive because the file supplies none.
  EXPECT_EQ(
      h.rows(
          "SELECT gc_code, name, cache_type, lat, lon, has_corrected_coords, orig_lat, orig_lon, found, "
          "found_date, elevation, favorite_points, user_flag, personal_note, user_data_1, available, "
          "archived, short_description, long_description, encoded_hints, url FROM caches ORDER BY gc_code"),
      (std::vector<std::string>{
          "GC1|Erster|Multi-cache|48.5|11.5|1|48.0|11.0|1|2024-05-01|512.5|4|1|Notiz|u1|1|0|Kurz|<b>Lang</b>|"
          "Hinweis|https://coord.info/GC1",
          "GC2|Cache GC2|Traditional Cache|48.1|11.5|0|∅|∅|0|2020-01-01|∅|∅|0|meine Notiz|neu|0|0|∅|∅|∅|∅",
          "GC3|Cache GC3|Traditional Cache|48.1|11.5|0|∅|∅|0|∅|∅|∅|0|∅|∅|0|1|∅|Nur lang|∅|∅",
      }));
  // The source rows hold only an id and a flag, so the names are supplied by the import.
  EXPECT_EQ(h.rows("SELECT gc_code, attribute_id, inc, name FROM cache_attributes ORDER BY id"),
            (std::vector<std::string>{"GC1|1|1|Dogs", "GC1|6|0|Recommended for kids"}));
  // Date and time are joined with "T", as in 2024-05-01T14:30:00 for log 101.
  EXPECT_EQ(
      h.rows("SELECT log_id, gc_code, log_date, log_type, finder, finder_id, text, encoded, log_lat, log_lon "
             "FROM cache_logs ORDER BY id"),
      (std::vector<std::string>{"101|GC1|2024-05-01T14:30:00|Found it|Finder|777|Gefunden!|0|∅|11.5",
                                "102|GC1|2024-04-01|Write note|Anderer|∅|Notiz|1|48.4|11.4"}));
  EXPECT_EQ(
      h.rows(
          "SELECT code, parent_gc_code, prefix, name, waypoint_type, lat, lon, comment, url FROM waypoints "
          "ORDER BY id"),
      (std::vector<std::string>{
          "PK0001|GC1|PK|Parkplatz|Parking Area|48.51|11.51|Parken|https://wp/1",
          "S10001|GC1|S1|Stage 1|Physical Stage|48.52|11.52|∅|∅",
          "OR0001|GC1|OR|Original Coordinates|Reference Point|48.0|11.0|∅|∅",
          "PK0003|GC3|PK|PK0003|Waypoint|48.6|11.6|∅|∅",
          "RP0003|GC3|RP|Ref|Waypoint|48.7|11.7|∅|∅",
      }));
  // The description index is up to date.
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM cache_desc_pending"), std::vector<std::string>{"0"});
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM cache_desc_fts"), std::vector<std::string>{"3"});

  // Importing the same file again counts everything as updated.
  auto again = h.ok("import_gsak_database", {{"path", path}});
  // Nothing is duplicated: totalInDb stays 3, and the blank row is skipped again.
  EXPECT_EQ(again.dump(),
            R"({"filesProcessed":1,"imported":0,"updated":3,"waypointsImported":0,"waypointsUpdated":5,)"
            R"("logsImported":0,"logsUpdated":2,"skipped":1,"totalInDb":3,"warnings":[]})");
}

TEST_F(GsakImport, ReportsProgressUnderTheFileName) {
  h.ok("import_gsak_database", {{"path", path}});
  auto events = h.progress_events();
  ASSERT_FALSE(events.empty());
  // The first event comes while reading, when no count is known yet, so current and total are both
  // 0.
  EXPECT_EQ(
      events.front().dump(),
      R"({"current":0,"fileIndex":null,"fileTotal":null,"kind":"import","label":"sqlite.db3","stage":"reading","total":0})");
  std::vector<std::string> stages;
  for (const auto& e : events) {
    EXPECT_EQ(e["label"], "sqlite.db3");
    std::string s = e["stage"].get<std::string>() + " " + e["current"].dump() + "/" + e["total"].dump();
    // Keeps only the start and end of each stage, so the test does not fix how many steps are
    // reported in between. A 0/0 event meets both conditions but is pushed once. The total of 3
    // leaves out the skipped row.
    if (e["current"] == 0 || e["current"] == e["total"]) stages.push_back(s);
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"reading 0/0", "saving 0/3", "saving 3/3", "finalizing 0/0",
                                              "indexing 0/3", "indexing 3/3"}));
}

TEST_F(GsakImport, NonUtf8FileNameGetsTheDefaultLabel) {
  // The byte 0xFF never occurs in valid UTF-8, so this name cannot serve as a JSON label and the
  // default must take its place. The copy still imports normally.
  std::string odd = (h.dir / "gsak\xFF.db3").string();
  std::filesystem::copy_file(path, odd);
  h.ok("import_gsak_database", {{"path", odd}});
  auto events = h.progress_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["label"], "GSAK sqlite.db3");
}

TEST_F(GsakImport, FileErrorsLeaveTheDatabaseUnchangedAndAreLogged) {
  // Holds the GC2 row added by the fixture, so the comparison below is not between two empty
  // results.
  auto before = h.rows("SELECT * FROM caches");
  std::string missing = (h.dir / "fehlt.db3").string();
  auto outcome = h.call("import_gsak_database", {{"path", missing}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "GSAK-Datei '" + missing + "' wurde nicht gefunden.");

  std::string text = h.write_file("text.db3", "kein SQLite");
  outcome = h.call("import_gsak_database", {{"path", text}});
  EXPECT_EQ(outcome.text, "Die ausgewählte Datei ist keine gültige GSAK-Datenbank (Tabelle 'Caches' fehlt).");
  EXPECT_EQ(h.rows("SELECT * FROM caches"), before);
  std::string log = h.error_log();
  EXPECT_NE(log.find("import.gsak"), std::string::npos);
  EXPECT_NE(log.find("keine gültige GSAK-Datenbank"), std::string::npos);
}

TEST(GsakImportFailure, AFailingCacheStoresNothingOfTheFile) {
  ImportHarness h;
  std::string path = (h.dir / "gross.db3").string();
  {
    GsakFixture gsak(path);
    // One transaction around the 1000 inserts spares SQLite a commit per row. The COMMIT at the
    // end of the last exec is essential, since an open transaction is rolled back when the
    // connection closes.
    gsak.exec("BEGIN");
    // Zero padding yields GC0001 to GC1000, so the trigger's 'GC0500' matches exactly one row in
    // the middle of the file.
    for (int i = 1; i <= 1000; ++i) gsak.add_cache(fmt::format("GC{:04}", i));
    gsak.exec("INSERT INTO Waypoints VALUES ('GC0001', 'PK0001', 'PK', 'P', '', '48', '11'); COMMIT");
  }
  // RAISE(ABORT) undoes only the statement that fails and leaves an open transaction active. The
  // zero counts below therefore need the import itself to discard the caches saved before GC0500.
  h.exec(
      "CREATE TRIGGER refuse_500 BEFORE INSERT ON caches WHEN NEW.gc_code = 'GC0500' "
      "BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END");
  auto outcome = h.call("import_gsak_database", {{"path", path}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "Fehler beim Speichern von 'GC0500': abgelehnt");
  // Waypoints and index are counted too, so a leftover in any of the three tables fails the test.
  EXPECT_EQ(h.rows("SELECT (SELECT COUNT(*) FROM caches), (SELECT COUNT(*) FROM waypoints), "
                   "(SELECT COUNT(*) FROM cache_desc_fts)"),
            std::vector<std::string>{"0|0|0"});
  EXPECT_NE(h.error_log().find("Fehler beim Speichern von 'GC0500'"), std::string::npos);
}

TEST(GsakImportWithoutDatabase, CachesNeedADatabaseAnEmptyFileDoesNot) {
  // Passing false starts the harness without an open database; the same harness then serves both
  // halves of the test.
  ImportHarness h(false);
  std::string path = (h.dir / "sqlite.db3").string();
  fill_gsak(path);
  auto outcome = h.call("import_gsak_database", {{"path", path}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text,
            "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");

  std::string empty = (h.dir / "leer.db3").string();
  { GsakFixture gsak(empty); }
  // With no caches to store, the import never needs a database: it succeeds, still counts the file
  // as processed, and reports totalInDb as 0.
  EXPECT_EQ(h.ok("import_gsak_database", {{"path", empty}}).dump(),
            R"({"filesProcessed":1,"imported":0,"updated":0,"waypointsImported":0,"waypointsUpdated":0,)"
            R"("logsImported":0,"logsUpdated":0,"skipped":0,"totalInDb":0,"warnings":[]})");
}

}  // namespace
}  // namespace trevanto::import

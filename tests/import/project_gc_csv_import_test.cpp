/*
 * Runs the Project-GC CSV import command through the test harness and checks its answer, its
 * progress events and the resulting cache rows. The fixture seeds six caches in different states,
 * and each test writes a small CSV file and compares the table with what it expects. Repeating an
 * import shows which counters follow real changes. File errors and a missing database must come
 * back as error texts, and a bad file must leave the rows as they were.
 */
#include <gtest/gtest.h>

#include "support/import_harness.h"

namespace trevanto::import {
namespace {

using testing::ImportHarness;

class ProjectGcCsvImport : public ::testing::Test {
 protected:
  // The seeds cover the starting points that matter: no points, archived, existing points, a
  // lower-case code, already found with a date, and a cache that is archived yet marked available.
  ProjectGcCsvImport() {
    h.add_cache("GC100");
    h.add_cache("GC200", "archived, available, favorite_points", "1, 0, 7");
    h.add_cache("GC300", "favorite_points", "2");
    h.add_cache("gc400");
    h.add_cache("GC500", "found, found_date", "1, '2023-03-03'");
    h.add_cache("GC600", "archived, available", "1, 1");
  }
  // Rows come in seeding order, so caches()[2] is GC300.
  std::vector<std::string> caches() {
    return h.rows(
        "SELECT gc_code, favorite_points, available, archived, found, found_date FROM caches ORDER BY id");
  }
  ImportHarness h;
};

TEST_F(ProjectGcCsvImport, UpdatesFavoritesAndFlagsOfExistingCaches) {
  std::string path = h.write_file("pgc.csv",
                                  "Code;FP;Archiviert;Deaktiviert;Gefunden\n"
                                  "gc100;12;0;0;ja\n"
                                  "GC200;;1;0;0\n"
                                  "GC300;5;0;1;0\n"
                                  "GC400;3;1;1;0\n"
                                  "GC500;;0;0;0\n"
                                  "GC100;13;0;0;0\n"
                                  "GC600;;0;wahr;\n"
                                  "GCNONE;1;0;0;0\n"
                                  "GC 6;1;0;0;0\n");
  auto result = h.ok("import_project_gc_csv", {{"path", path}});
  // Eight rows have a usable code; "GC 6" is skipped for its blank. GC100 appears twice but is one
  // matched cache. Its points change twice (12, then 13), and with GC300 and GC400 that makes
  // fpUpdated 4. Parsing and dumping the expected text drops its line breaks but keeps the key
  // order as part of the comparison.
  EXPECT_EQ(result.dump(), OrderedJson::parse(R"({"filesProcessed":1,"rowsRead":8,"matchedInDb":6,"updated":4,
      "fpUpdated":4,"archivedUpdated":1,"disabledUpdated":2,"foundUpdated":1,"notInDb":1,"skipped":1,
      "totalInDb":6,"warnings":[]})")
                               .dump());
  // An empty points cell keeps the stored value, as GC200's 7 shows. The second GC100 row has 0
  // for found but does not undo the first row's "ja", and a cache found this way gets no date.
  EXPECT_EQ(caches(), (std::vector<std::string>{
                          "GC100|13|1|0|1|∅",
                          "GC200|7|0|1|0|∅",
                          "GC300|5|0|0|0|∅",
                          "gc400|3|0|1|0|∅",
                          "GC500|∅|1|0|1|2023-03-03",
                          "GC600|∅|0|0|0|∅",
                      }));
  auto events = h.progress_events();
  // One event for reading and two for saving, the last with current equal to the total of 8. The
  // size is asserted first because the indexes below rely on it.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(
      events[0].dump(),
      R"({"current":0,"fileIndex":null,"fileTotal":null,"kind":"import","label":"pgc.csv","stage":"reading","total":0})");
  EXPECT_EQ(events[1]["stage"], "saving");
  EXPECT_EQ(events[1]["total"], 8);
  EXPECT_EQ(events[2]["current"], 8);

  // Again: only the cache listed twice with different points changes (and ends where it was).
  auto before = caches();
  // GC100 is stored with 13, so its first row sets 12 and its second sets 13 again: two point
  // changes on one updated cache.
  auto again = h.ok("import_project_gc_csv", {{"path", path}});
  EXPECT_EQ(again["updated"], 1);
  EXPECT_EQ(again["fpUpdated"], 2);
  EXPECT_EQ(again["archivedUpdated"], 0);
  EXPECT_EQ(again["disabledUpdated"], 0);
  EXPECT_EQ(again["matchedInDb"], 6);
  EXPECT_EQ(caches(), before);
}

TEST_F(ProjectGcCsvImport, EnglishCommaFileAndOnlyBadCodes) {
  auto result =
      h.ok("import_project_gc_csv", {{"path", h.write_file("en.csv",
                                                           "\"GC Code\",Favorites,Archived,Disabled,Found\r\n"
                                                           "GC300,9,no,yes,TRUE\r\n")}});
  EXPECT_EQ(result["fpUpdated"], 1);
  EXPECT_EQ(result["disabledUpdated"], 1);
  EXPECT_EQ(result["foundUpdated"], 1);
  EXPECT_EQ(caches()[2], "GC300|9|0|0|1|∅");

  // The header is valid but no code is: one contains a blank and the other has 23 characters. This
  // is a successful call with a warning, not an error.
  result = h.ok("import_project_gc_csv",
                {{"path", h.write_file("bad.csv", "code\nGC 1\nGC123456789012345678901\n")}});
  EXPECT_EQ(result["rowsRead"], 0);
  EXPECT_EQ(result["skipped"], 2);
  EXPECT_EQ(result["warnings"], OrderedJson::array({"Keine gültigen GC-Codes in der CSV-Datei gefunden."}));
}

TEST_F(ProjectGcCsvImport, FileErrorsLeaveTheDatabaseAlone) {
  auto before = caches();
  // The second file has nothing but a blank line and a row of empty cells, which counts as no
  // data. The third has rows, but no column for the code.
  struct Case {
    std::string bytes;
    const char* error;
  } cases[] = {
      {"", "Die CSV-Datei enthält keine Daten."},
      {"\n ; \n", "Die CSV-Datei enthält keine Daten."},
      {"Name;FP\nGC100;1\n",
       "Keine gültige Project-GC-CSV erkannt: Spalte „GC-Code“ wurde in der Kopfzeile nicht gefunden."},
  };
  for (const auto& c : cases) {
    auto outcome = h.call("import_project_gc_csv", {{"path", h.write_file("x.csv", c.bytes)}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, c.error);
  }
  // This file was never written, so the message ends with the system's own reason.
  auto outcome = h.call("import_project_gc_csv", {{"path", (h.dir / "fehlt.csv").string()}});
  EXPECT_EQ(outcome.text, "CSV-Datei konnte nicht gelesen werden: No such file or directory");
  EXPECT_EQ(caches(), before);
  std::string log = h.error_log();
  EXPECT_NE(log.find("import.project_gc_csv"), std::string::npos);
  EXPECT_NE(log.find("Die CSV-Datei enthält keine Daten."), std::string::npos);
}

TEST(ProjectGcCsvImportErrors, NoDatabase) {
  // false starts the harness without a database. The CSV file itself is valid, so the answer must
  // come from the missing database.
  ImportHarness h(false);
  auto outcome = h.call("import_project_gc_csv", {{"path", h.write_file("a.csv", "code\nGC1\n")}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text,
            "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
}

}  // namespace
}  // namespace trevanto::import

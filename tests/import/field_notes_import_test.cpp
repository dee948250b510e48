/*
 * Checks the field-note import command from input file to database rows. Most tests write a notes
 * file through the harness, call the command and compare its JSON counters, warnings or progress
 * events; where stored data matters they also query the caches and cache_logs tables. The fixture
 * seeds four caches that differ in found state, date and spelling, so one input can reach the
 * newly found, already found and date-filling cases. The last test builds its own harness without
 * a database to reach the error replies.
 */
#include <gtest/gtest.h>

#include "support/import_harness.h"

namespace trevanto::import {
namespace {

using testing::ImportHarness;

// Ten lines, of which the last two malformed ones (two columns, a blank inside the code) are
// skipped, leaving 8 entries. These split into 1 newly found, 3 already found, 2 other logs and 2
// for a code not in the database. The second GC12ABC visit counts as already found because the
// first one has just set the flag.
const char* kVisits =
    "GC12ABC,2024-05-13T10:00Z,Found it,\"Danke, schöne Dose\"\n"
    "GCFOUND,2024-05-14,Found it,\n"
    "gcnodate,2024-05-15T08:00Z,Found it,Datum nachgetragen\n"
    "GCLOWER,2024-05-16,Write note,Notiz\n"
    "GC12ABC,2024-05-13T10:00Z,Found it,zweite Notiz am selben Tag\n"
    "GCMISSING,2024-05-17,Found it,x\n"
    "GCMISSING,2024-05-17,Found it,y\n"
    "GC2,2024\n"
    "GC 3,2024-01-01,Found it\n"
    "GCLOWER,,Write note\n";

class FieldNotesImport : public ::testing::Test {
 protected:
  FieldNotesImport() {
    h.add_cache("GC12ABC");
    h.add_cache("GCFOUND", "found, found_date", "1, '2024-01-01'");
    // Found, but with a date of blanks only. The import fills in 2024-05-15 from the visit and
    // still counts the entry under alreadyFound, not foundUpdated.
    h.add_cache("GCNODATE", "found, found_date", "1, '  '");
    // Stored in lower case while the file says GCLOWER: the lookup must ignore case. The log row
    // then takes the stored spelling, but its log id keeps the upper-case code.
    h.add_cache("gclower");
  }
  // Returns both tables as one list, caches first, each in id order, so a single comparison
  // catches a changed, missing or extra row. Columns are joined by '|' and an unset value shows as
  // ∅.
  std::vector<std::string> state() {
    auto caches = h.rows("SELECT gc_code, found, found_date FROM caches ORDER BY id");
    auto logs = h.rows(
        "SELECT log_id, gc_code, log_date, log_type, finder, finder_id, text, encoded FROM cache_logs ORDER "
        "BY id");
    caches.insert(caches.end(), logs.begin(), logs.end());
    return caches;
  }
  ImportHarness h;
};

TEST_F(FieldNotesImport, MarksFoundStoresNotesAndReportsMissingCodes) {
  std::string path = h.write_file("geocache_visits.txt", kVisits);
  auto result = h.ok("import_field_notes", {{"paths", {path}}});
  EXPECT_EQ(result.dump(), OrderedJson::parse(R"({"filesProcessed":1,"entriesRead":8,"foundUpdated":1,
      "alreadyFound":3,"notesSaved":4,"otherLogs":2,"notInDb":2,"skipped":2,"notFoundCodes":["GCMISSING"],
      "totalInDb":4,"warnings":["Zeile 8: Zu wenige Spalten (2).","Zeile 9: Ungültiger Cache-Code 'GC 3'."]})")
                               .dump());
  EXPECT_EQ(state(),
            (std::vector<std::string>{
                "GC12ABC|1|2024-05-13",
                "GCFOUND|1|2024-01-01",
                "GCNODATE|1|2024-05-15",
                "gclower|0|∅",
                "fieldnote:GC12ABC:2024-05-13T10:00Z:found it|GC12ABC|2024-05-13|Found it|Field Note|∅|"
                "Danke, schöne Dose|0",
                "fieldnote:GCNODATE:2024-05-15T08:00Z:found it|GCNODATE|2024-05-15|Found it|Field "
                "Note|∅|Datum nachgetragen|0",
                "fieldnote:GCLOWER:2024-05-16:write note|gclower|2024-05-16|Write note|Field Note|∅|"
                "Notiz|0",
                "fieldnote:GC12ABC:2024-05-13T10:00Z:found it:2|GC12ABC|2024-05-13|Found it|Field "
                "Note|∅|zweite Notiz am selben Tag|0",
            }));

  // The same file again changes nothing; every found entry is now already found.
  auto before = state();
  // The log ids come out the same on a second run, so rows are not doubled. notesSaved is 4 again
  // because it counts the notes handled, not the rows added.
  auto again = h.ok("import_field_notes", {{"paths", {path}}});
  EXPECT_EQ(again["foundUpdated"], 0);
  EXPECT_EQ(again["alreadyFound"], 4);
  EXPECT_EQ(again["notesSaved"], 4);
  EXPECT_EQ(state(), before);
}

TEST_F(FieldNotesImport, UnreadableFileIsAWarningAndProgressIsReported) {
  // The byte order mark must not become part of the code; otherwise GC12ABC would not match and
  // foundUpdated would be 0.
  std::string good = h.write_file("a.txt",
                                  "\xEF\xBB\xBF"
                                  "GC12ABC,2024-05-13,Found it\n");
  std::string missing = (h.dir / "fehlt.txt").string();
  auto result = h.ok("import_field_notes", {{"paths", {missing, good}}});
  EXPECT_EQ(result["filesProcessed"], 1);
  EXPECT_EQ(result["foundUpdated"], 1);
  EXPECT_EQ(result["warnings"],
            OrderedJson::array(
                {"fehlt.txt: Field-Notes-Datei konnte nicht gelesen werden: No such file or directory"}));
  auto events = h.progress_events();
  // One reading event for each of the two files, the unreadable one included, then saving at 0 of
  // 1 and at 1 of 1.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(
      events[0].dump(),
      R"({"current":0,"fileIndex":1,"fileTotal":2,"kind":"import","label":"fehlt.txt","stage":"reading","total":0})");
  EXPECT_EQ(events[1]["label"], "a.txt");
  EXPECT_EQ(events[1]["fileIndex"], 2);
  EXPECT_EQ(
      events[2].dump(),
      R"({"current":0,"fileIndex":null,"fileTotal":null,"kind":"import","label":"Field Notes","stage":"saving","total":1})");
  EXPECT_EQ(events[3]["current"], 1);
}

// A note without a date after a dated one: its log date is the date key, not what the dated line left.
TEST_F(FieldNotesImport, UndatedNoteAfterADatedOneStoresUndated) {
  std::string path = h.write_file("visits.txt",
                                  "GC12ABC,2024-05-13T10:00Z,Found it,Gefunden\n"
                                  "GCLOWER,,Write note,Ohne Datum und mit einem langen Kommentar\n"
                                  "GCFOUND,  ,Write note,Nur Leerzeichen\n");
  auto result = h.ok("import_field_notes", {{"paths", {path}}});
  EXPECT_EQ(result["notesSaved"], 3);
  EXPECT_EQ(h.rows("SELECT log_id, log_date FROM cache_logs ORDER BY id"),
            (std::vector<std::string>{"fieldnote:GC12ABC:2024-05-13T10:00Z:found it|2024-05-13",
                                      "fieldnote:GCLOWER:undated:write note|undated",
                                      "fieldnote:GCFOUND:undated:write note|undated"}));
}

TEST_F(FieldNotesImport, MissingCodesAreCappedAtFifty) {
  std::string text;
  // 60 lines but 55 distinct codes: GCX0 to GCX54, then GCX0 to GCX4 again. notInDb counts all 60
  // entries, while the list drops repeats, keeps file order and stops at 50, so it ends with
  // GCX49.
  for (int i = 0; i < 60; ++i) text += "GCX" + std::to_string(i < 55 ? i : i - 55) + ",2024-01-01,Found it\n";
  auto result = h.ok("import_field_notes", {{"paths", {h.write_file("many.txt", text)}}});
  EXPECT_EQ(result["notInDb"], 60);
  ASSERT_EQ(result["notFoundCodes"].size(), 50u);
  EXPECT_EQ(result["notFoundCodes"][0], "GCX0");
  EXPECT_EQ(result["notFoundCodes"][49], "GCX49");
}

TEST_F(FieldNotesImport, EmptyPathListStillCounts) {
  auto result = h.ok("import_field_notes", {{"paths", Json::array()}});
  EXPECT_EQ(result["filesProcessed"], 0);
  // The total comes from the four seeded caches, not from the input.
  EXPECT_EQ(result["totalInDb"], 4);
}

TEST(FieldNotesImportErrors, NoDatabaseAndBadArguments) {
  ImportHarness h(false);
  auto outcome =
      h.call("import_field_notes", {{"paths", {h.write_file("a.txt", "GC1,2024-01-01,Found it\n")}}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text,
            "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
  EXPECT_NE(h.error_log().find("import.field_notes"), std::string::npos);
  // A string where an array is expected is refused as a bad argument, with a message that differs
  // from the one for the missing database.
  outcome = h.call("import_field_notes", {{"paths", "a.txt"}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.text.find("invalid args `paths` for command `import_field_notes`"), std::string::npos);
}

}  // namespace
}  // namespace trevanto::import

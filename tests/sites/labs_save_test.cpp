/*
 * Runs save_found_labs on a real database file and checks what it writes, counts and undoes. The
 * save works through the connection in `record`, while `file` opens the same path to seed rows and
 * read back results. Entries are matched against stored labs by name and found day; those without
 * a match become new rows with the next free LAB code. A save takes effect as a whole, so a
 * failing insert must leave the file as it was.
 */
#include "sites/labs/labs_save.h"

#include <gtest/gtest.h>

#include "db/schema.h"
#include "db/sqlite_file.h"
#include "support/temp_dir.h"
#include "util/error.h"

namespace trevanto::sites::labs {
namespace {

class LabsSaveTest : public ::testing::Test {
 protected:
  // The schema has to exist before `file` is used, and the connection is moved into the record
  // only after init_schema has worked on it.
  LabsSaveTest() {
    path = dir.path() / "labs.db";
    auto connection = db::open_connection(path);
    db::init_schema(connection.get());
    record.connection = std::move(connection);
    file.emplace(path);
  }

  // Seeds a found cache at 0, 0. A null found_date stores NULL while "" stores an empty text, and
  // both cases matter for matching. The values go into the SQL as they are, so they must not
  // contain a single quote.
  void lab(const std::string& code, const std::string& name, const char* found_date,
           const std::string& type = "Adventure Lab") {
    std::string date = found_date ? "'" + std::string(found_date) + "'" : "NULL";
    file->exec("INSERT INTO caches (gc_code, name, cache_type, lat, lon, found, found_date) VALUES ('" +
               code + "', '" + name + "', '" + type + "', 0, 0, 1, " + date + ")");
  }
  // Reports as many scraped entries as are passed in and always 2 visited pages, the numbers the
  // summary is expected to hand back.
  LabsImportSummary save(const std::vector<FoundLabEntry>& entries) {
    return save_found_labs(record, entries, entries.size(), 2);
  }
  // A NULL found date shows as ∅, so it cannot be mistaken for an empty text, which would print as
  // nothing.
  std::string rows() {
    return file->rows(
        "SELECT gc_code, name, cache_type, container, lat, lon, available, archived, found, "
        "COALESCE(found_date, '∅') FROM caches ORDER BY gc_code");
  }

  // Declared first and so destroyed last, after the record's connection and `file` are gone.
  testing::TempDir dir;
  std::filesystem::path path;
  app::AppRecord record;
  // Optional because the path is known only inside the constructor body.
  std::optional<testing::SqliteFile> file;
};

TEST_F(LabsSaveTest, InsertsNewStagesAsFoundAdventureLabs) {
  auto summary =
      save({{"Altstadt: Brunnen", "2024-03-12T23:50:00Z"}, {"  Turm ", std::nullopt}, {"   ", "x"}});
  // The blank name counts neither as imported nor as skipped, so these two need not add up to
  // scraped.
  EXPECT_EQ(summary.imported, 2u);
  EXPECT_EQ(summary.skipped, 0u);
  EXPECT_EQ(summary.scraped, 3u);  // passed through, the blank name included
  EXPECT_EQ(summary.pages_visited, 2u);
  EXPECT_EQ(summary.total, 2u);
  EXPECT_EQ(rows(),
            "LAB00001|Altstadt: Brunnen|Adventure Lab||0.0|0.0|1|0|1|2024-03-12T23:50:00Z\n"
            "LAB00002|Turm|Adventure Lab||0.0|0.0|1|0|1|∅\n");
  EXPECT_EQ(file->value("SELECT COUNT(*) FROM caches WHERE imported_at IS NOT NULL AND imported_at <> ''"),
            "2");
}

TEST_F(LabsSaveTest, MatchesOnNameAndFoundDayAndCompletesBareDates) {
  lab("LAB00005", "Altstadt: Brunnen", "2024-05-01");
  lab("LAB00006", "Altstadt: Turm", "2024-05-01T10:00:00Z");
  lab("LAB00007", "Ohne Datum", nullptr);
  lab("LAB00008", "Leeres Datum", "");
  auto summary = save({
      {"  altstadt: BRUNNEN ", "2024-05-01T23:50:00Z"},  // case and outer spaces ignored; bare date completed
      {"Altstadt: Turm", "2024-05-01T23:50:00Z"},        // stored time kept
      {"Altstadt: Turm", "2024-05-02T23:50:00Z"},        // another day: a new lab
      {"Altstadt:  Turm", "2024-05-01T23:50:00Z"},       // inner spacing differs: a new lab
      {"Ohne Datum", std::nullopt},
      {"Leeres Datum", " "},
  });
  // The skipped ones are the first two entries and the two without a date. A stored NULL, a stored
  // empty text and a blank entry date all mean no date and match each other.
  EXPECT_EQ(summary.skipped, 4u);
  EXPECT_EQ(summary.imported, 2u);
  EXPECT_EQ(file->value("SELECT found_date FROM caches WHERE gc_code = 'LAB00005'"), "2024-05-01T23:50:00Z");
  EXPECT_EQ(file->value("SELECT found_date FROM caches WHERE gc_code = 'LAB00006'"), "2024-05-01T10:00:00Z");
  EXPECT_EQ(
      file->rows("SELECT gc_code, name, found_date FROM caches WHERE gc_code > 'LAB00008' ORDER BY gc_code"),
      "LAB00009|Altstadt: Turm|2024-05-02T23:50:00Z\nLAB00010|Altstadt:  Turm|2024-05-01T23:50:00Z\n");
}

// A stored row can absorb one entry only. The first two entries use up LAB00001 and LAB00002, and
// the third becomes LAB00003, its bare date completed with the fixed time.
TEST_F(LabsSaveTest, TwoEqualRowsAbsorbTwoEntriesAndTheThirdIsNew) {
  lab("LAB00001", "Stufe", "2024-01-02T23:50:00Z");
  lab("LAB00002", "Stufe", "2024-01-02T23:50:00Z");
  lab("GC12345", "Stufe", "2024-01-02T23:50:00Z", "Traditional Cache");  // not a lab
  auto summary = save({{"Stufe", "2024-01-02"}, {"Stufe", "2024-01-02T23:50:00Z"}, {"Stufe", "2024-01-02"}});
  EXPECT_EQ(summary.skipped, 2u);
  EXPECT_EQ(summary.imported, 1u);
  // Three seeded rows and one new one: total counts the traditional cache too.
  EXPECT_EQ(summary.total, 4u);
  EXPECT_EQ(file->value("SELECT found_date FROM caches WHERE gc_code = 'LAB00003'"), "2024-01-02T23:50:00Z");
}

// LAB00041 sets the number although its row is no lab, so the new codes are 42 and 43. Codes
// without a usable number, such as LABX, are passed over without an error.
TEST_F(LabsSaveTest, CodesFollowTheLargestLabNumberAndSkipTakenOnes) {
  lab("LAB00041", "A", "2024-01-01", "Traditional Cache");
  lab("lab7", "B", nullptr, "Adventure Lab");
  lab("LAB-1", "C", nullptr, "Adventure Lab");
  lab("LABX", "D", nullptr, "Adventure Lab");
  lab("LAB99999999999999999999999", "E", nullptr, "Adventure Lab");  // too large: no number
  save({{"Neu 1", std::nullopt}, {"Neu 2", std::nullopt}});
  EXPECT_EQ(file->rows("SELECT gc_code FROM caches WHERE name LIKE 'Neu%' ORDER BY gc_code"),
            "LAB00042\nLAB00043\n");
}

// Five digits are the least width, not the most. After 123455 the next code would be LAB123456,
// but the lower-case row holds it, so 123457 follows.
TEST_F(LabsSaveTest, NumbersAboveFiveDigitsAndLowerCaseCodesBlockTheirCode) {
  lab("LAB123455", "A", nullptr);
  lab("lab123456", "B", nullptr);  // not upper case, still blocks LAB123456
  save({{"Neu", std::nullopt}});
  EXPECT_EQ(file->value("SELECT gc_code FROM caches WHERE name = 'Neu'"), "LAB123457");
}

TEST_F(LabsSaveTest, AFailedInsertLeavesTheDatabaseAsItWas) {
  lab("LAB00001", "Alt", "2024-05-01");
  file->exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON caches WHEN NEW.name = 'Boom' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // Taken after the trigger is created, so the later comparison differs only by what the save left
  // behind.
  std::string before = file->dump();
  try {
    // The order matters: the first entry would complete a stored date and the second would insert
    // LAB00002 before the third fails. Both changes must be undone.
    save({{"Alt", "2024-05-01T23:50:00Z"}, {"Gut", std::nullopt}, {"Boom", std::nullopt}});
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Adventure Lab 'LAB00003' konnte nicht gespeichert werden: refused");
  }
  EXPECT_EQ(file->dump(), before);
  EXPECT_EQ(file->value("SELECT found_date FROM caches WHERE gc_code = 'LAB00001'"), "2024-05-01");
  // The connection is usable again.
  EXPECT_EQ(save({{"Gut", std::nullopt}}).imported, 1u);
}

TEST_F(LabsSaveTest, NoOpenDatabase) {
  // A record whose connection was never set; the save must report this with the exact text and not
  // use it.
  app::AppRecord none;
  try {
    save_found_labs(none, {{"A", std::nullopt}}, 1, 1);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(),
                 "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
  }
}

}  // namespace
}  // namespace trevanto::sites::labs

// The pocket-query housekeeping: name terms and the link filter, the own-cache rule, and the three
// operations on real database files.
#include "sites/pq/pq_housekeeping.h"

#include <gtest/gtest.h>

#include "db/schema.h"
#include "support/import_harness.h"

namespace trevanto::sites {
namespace {

using Terms = std::vector<std::string>;

// Commas and semicolons both separate, and empty pieces are dropped, so a text of separators alone
// gives no terms. Blanks inside a term stay, and ß is kept, not turned into ss.
TEST(PqFilterTerms, SplitsTrimsAndLowerCases) {
  struct Case {
    std::string text;
    Terms terms;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" , ;; ", {}},
      {" Alpha ; BETA, ", {"alpha", "beta"}},
      {"Straße,ÄRGER", {"straße", "ärger"}},
      {"ΣΟΦΟΣ", {"σοφος"}},  // full mapping with the final sigma
      {"a b,c", {"a b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_filter_terms(c.text), c.terms) << c.text;
}

// One matching include term is enough, and an exclude term wins over it: "NORTH" removes a link
// that "bayern" let in. Blank names are numbered by their place in the filtered list, not the
// original one. Without filters they are PQ #2 and PQ #4, but once "bayern" has removed the first
// and third link they are PQ #1 and PQ #2.
TEST(PqFilterLinks, IncludeExcludeAndGeneratedNames) {
  const std::vector<PqLink> links = {
      {"Weekly BAYERN north", "h1", "a1"},
      {"", "h2", "a2"},
      {"Bayern south", "h3", "a3"},
      {"  ", "h4", "a4"},
      {"Hessen", "h5", "a5"},
  };
  struct Case {
    std::string include, exclude;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"", "", {"Weekly BAYERN north", "PQ #2", "Bayern south", "PQ #4", "Hessen"}},
      {" x ;bayern, ", "", {"Weekly BAYERN north", "Bayern south"}},
      {"bayern", "NORTH", {"Bayern south"}},
      {"", "bayern", {"PQ #1", "PQ #2", "Hessen"}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    PqHousekeepingSettings settings;
    settings.name_include = c.include;
    settings.name_exclude = c.exclude;
    std::vector<std::string> names;
    for (const auto& link : filter_pq_links(links, settings)) names.push_back(link.name);
    EXPECT_EQ(names, c.names) << c.include << " / " << c.exclude;
  }
  // Default settings filter nothing. A link that gets a generated name must still keep both of its
  // addresses.
  PqHousekeepingSettings all;
  auto passed = filter_pq_links(links, all);
  EXPECT_EQ(passed[1].href, "h2");
  EXPECT_EQ(passed[1].abs_href, "a2");
}

// Owner and placed-by are trimmed and lower-cased before the comparison, while the own name is
// passed in already in that form, as own_name_of returns it. Containing the name is not enough, so
// "Team Hans Müller" is not own.
TEST(PqOwnCaches, ExactMatchOfOwnerOrPlacedBy) {
  struct Case {
    std::optional<std::string> owner, placed_by;
    std::string own;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"  Hans Müller ", std::nullopt, "hans müller", true},
      {std::nullopt, "HANS MÜLLER", "hans müller", true},
      {"Team Hans Müller", "by Hans Müller", "hans müller", false},
      {std::nullopt, std::nullopt, "hans", false},
      {"hans", "hans", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_own_cache(c.owner, c.placed_by, c.own), c.expected) << c.owner.value_or("-");
  EXPECT_EQ(own_name_of(std::string(" Hans MÜLLER ")), "hans müller");
  // A blank name becomes nullopt, so it counts as no own name.
  EXPECT_EQ(own_name_of(std::string("  ")), std::nullopt);
  EXPECT_EQ(own_name_of(std::nullopt), std::nullopt);
}

TEST(PqOwnCaches, MarkColumnFallsBackToTheFirstField) {
  // Fields 1 to 4 have a column each; 0 and 5 lie outside and use user_data_1.
  const std::vector<std::pair<int, std::string>> cases = {{0, "user_data_1"}, {1, "user_data_1"},
                                                          {2, "user_data_2"}, {3, "user_data_3"},
                                                          {4, "user_data_4"}, {5, "user_data_1"}};
  for (const auto& [field, column] : cases) EXPECT_EQ(mark_column(static_cast<std::uint8_t>(field)), column);
}

// Each seeded cache stands for one rule: GC1 is found and not own, GC2 is found and own, GC3 is
// own only through placed_by, GC4 is already archived, GC5 is a Lab and GC6 is plain. The expected
// counts below depend on this set, so a new row here changes several tests.
class PqHousekeepingDb : public ::testing::Test {
 protected:
  PqHousekeepingDb() {
    h.add_cache("GC1", "found, owner", "1, 'Other'");
    h.add_cache("GC2", "found, owner, placed_by", "1, 'Me', 'Me'");
    h.add_cache("GC3", "found, placed_by, owner", "0, ' me ', NULL");
    h.add_cache("GC4", "archived, available", "1, 0");
    h.add_cache("GC5", "cache_type", "'Adventure Lab'");
    h.add_cache("GC6");
    // Hangs on GC1, so deleting that cache shows whether its waypoints go too.
    h.exec("INSERT INTO waypoints (code, parent_gc_code, name, lat, lon) VALUES ('P1GC1', 'GC1', 'P', 1, 2)");
  }
  app::AppRecord& record() { return h.state().record; }

  testing::ImportHarness h;
};

TEST_F(PqHousekeepingDb, ArchiveAndMarkMissing) {
  PqHousekeepingSettings settings;
  settings.archive_missing = true;
  settings.mark_missing = true;
  settings.mark_user_field = 3;
  settings.mark_value = "  gone ";
  // Set before the trigger exists, so this update is not recorded in `touched`. The text equals
  // the trimmed mark value.
  h.exec("UPDATE caches SET user_data_3 = 'gone' WHERE gc_code = 'GC4'");
  // Only rows that change are written: GC4 is archived and marked already.
  h.exec(
      "CREATE TABLE touched (code TEXT); CREATE TRIGGER note_update AFTER UPDATE ON caches "
      "BEGIN INSERT INTO touched VALUES (NEW.gc_code); END");
  // GC1 came in lower case and with blanks; GC5 is a Lab, GC2/GC3 are own.
  auto result = archive_or_mark_missing(record(), {"GC1"}, settings, std::string("me"));
  EXPECT_EQ(result.missing, 2u);   // GC4, GC6
  EXPECT_EQ(result.archived, 1u);  // GC4 was archived already
  EXPECT_EQ(result.marked, 2u);    // GC4 counts even with its mark
  // Archiving also sets available to 0, as GC6 shows.
  EXPECT_EQ(
      h.rows("SELECT gc_code, archived, available, IFNULL(user_data_3, '') FROM caches ORDER BY gc_code"),
      (std::vector<std::string>{"GC1|0|1|", "GC2|0|1|", "GC3|0|1|", "GC4|1|0|gone", "GC5|0|1|",
                                "GC6|1|0|gone"}));
  // GC6 appears once although it was both archived and marked, so both changes must go into a
  // single update.
  EXPECT_EQ(h.rows("SELECT code FROM touched"), (std::vector<std::string>{"GC6"}));
}

TEST_F(PqHousekeepingDb, ArchiveOnlyAndMarkOnly) {
  PqHousekeepingSettings archive_only;
  archive_only.archive_missing = true;
  // GC4 is in the list and GC5 is a Lab, which leaves GC6 alone as missing.
  auto archived = archive_or_mark_missing(record(), {"GC1", "GC2", "GC3", "GC4"}, archive_only, std::nullopt);
  EXPECT_EQ(archived.missing, 1u);
  EXPECT_EQ(archived.archived, 1u);
  EXPECT_EQ(archived.marked, 0u);
  PqHousekeepingSettings mark_only;
  mark_only.mark_missing = true;
  // Field 0 is out of range, so the mark is expected in user_data_1.
  mark_only.mark_user_field = 0;
  mark_only.mark_value = "weg";
  auto marked = archive_or_mark_missing(record(), {"GC1", "GC2", "GC3"}, mark_only, std::nullopt);
  EXPECT_EQ(marked.missing, 2u);
  EXPECT_EQ(marked.archived, 0u);
  EXPECT_EQ(marked.marked, 2u);
  // Archived is 1 in both rows, but not from the second call: GC4 was seeded that way and GC6 was
  // archived by the first call.
  EXPECT_EQ(
      h.rows("SELECT gc_code, archived, available, IFNULL(user_data_1, '') FROM caches WHERE gc_code IN "
             "('GC4', 'GC6') ORDER BY gc_code"),
      (std::vector<std::string>{"GC4|1|0|weg", "GC6|1|0|weg"}));
}

TEST_F(PqHousekeepingDb, NothingWrittenWithoutAnActionOrWithABlankMark) {
  // Archiving stays off, and the blank value leaves nothing to mark. Missing caches are still
  // counted.
  PqHousekeepingSettings settings;
  settings.mark_missing = true;
  settings.mark_value = "   ";
  auto result = archive_or_mark_missing(record(), {}, settings, std::nullopt);
  EXPECT_EQ(result.missing, 5u);  // every cache but the Lab; no own name given
  EXPECT_EQ(result.archived + result.marked, 0u);
  // The one row left is GC4, archived by the fixture.
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM caches WHERE user_data_1 IS NOT NULL OR archived = 1"),
            (std::vector<std::string>{"1"}));
}

TEST_F(PqHousekeepingDb, AFailingUpdateRollsBackEveryChange) {
  // Refuses only GC6, so the other missing caches are accepted and their changes have to be taken
  // back.
  h.exec(
      "CREATE TRIGGER refuse BEFORE UPDATE OF archived ON caches WHEN NEW.gc_code = 'GC6' "
      "BEGIN SELECT RAISE(ABORT, 'no way'); END");
  PqHousekeepingSettings settings;
  settings.archive_missing = true;
  settings.mark_missing = true;
  settings.mark_value = "x";
  try {
    archive_or_mark_missing(record(), {}, settings, std::nullopt);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "no way");
  }
  // Again only the seeded GC4; a mark left on GC1, GC2 or GC3 would raise the count.
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM caches WHERE user_data_1 IS NOT NULL OR archived = 1"),
            (std::vector<std::string>{"1"}));
}

TEST_F(PqHousekeepingDb, DeleteFoundKeepsOwnCaches) {
  EXPECT_EQ(delete_found_caches(record(), std::string("me")), 1u);
  EXPECT_EQ(h.rows("SELECT gc_code FROM caches ORDER BY gc_code"),
            (std::vector<std::string>{"GC2", "GC3", "GC4", "GC5", "GC6"}));
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM waypoints"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(delete_found_caches(record(), std::string("me")), 0u);  // nothing found is left but own ones
  // Without an own name nothing is protected, so the found cache GC2 goes as well.
  EXPECT_EQ(delete_found_caches(record(), std::nullopt), 1u);
}

TEST_F(PqHousekeepingDb, MoveFoundIntoAnExistingDatabase) {
  const auto target = h.dir / "found.db";
  {
    // The target needs its schema beforehand, and the inner block closes this connection before
    // anything is moved.
    auto connection = db::open_connection(target);
    db::init_schema(connection.get());
  }
  // A blank target moves nothing and raises no error, although GC1 and GC2 would both qualify
  // here.
  EXPECT_EQ(move_found_caches(record(), "   ", std::nullopt).moved, 0u);
  auto moved = move_found_caches(record(), " " + target.string() + " ", std::string("me"));
  EXPECT_EQ(moved.moved, 1u);
  // The reported name is the file name without folder or extension.
  EXPECT_EQ(moved.target_name, "found");
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM caches WHERE gc_code = 'GC1'"), (std::vector<std::string>{"0"}));
  auto again = move_found_caches(record(), target.string(), std::string("me"));
  // GC1 is gone and GC2 is own, so nothing is left to move, and then no target name is reported.
  EXPECT_EQ(again.moved, 0u);
  EXPECT_EQ(again.target_name, std::nullopt);
  // A missing target file is an error and is not created on the way.
  EXPECT_THROW(move_found_caches(record(), (h.dir / "missing.db").string(), std::nullopt), Error);
  // GC2 is still there: the failed move, which had no own name to protect it, removed nothing from
  // the source.
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM caches WHERE found != 0"), (std::vector<std::string>{"1"}));
}

TEST(PqHousekeepingNoDb, EveryOperationNeedsAnOpenDatabase) {
  testing::ImportHarness h(false);
  const std::string text =
      "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.";
  // Takes any callable. ADD_FAILURE records a missing error and lets the remaining operations
  // still be checked.
  auto expect_text = [&](auto&& operation) {
    try {
      operation();
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.what(), text);
    }
  };
  expect_text([&] { delete_found_caches(h.state().record, std::nullopt); });
  // The target does not exist either, yet the error must be the one about the database that is not
  // open.
  expect_text([&] { move_found_caches(h.state().record, "x.db", std::nullopt); });
  expect_text([&] { archive_or_mark_missing(h.state().record, {}, {}, std::nullopt); });
}

}  // namespace
}  // namespace trevanto::sites

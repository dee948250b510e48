/*
 * Sends groups of description rules to the search and compares the cache codes it returns with
 * lists written by hand or worked out from the seeding formulas. The small fixture goes through
 * the `match_description_rules` command with JSON built by rule() and group(); the large one opens
 * the seeded file again by path and calls the search functions directly. Row counts in
 * cache_desc_pending, the queue of caches waiting to be indexed, and in cache_desc_fts, the
 * indexed text, show whether a call refreshed the index.
 */
#include "search/description_rules.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "db/description_index.h"
#include "search_fixture.h"

namespace trevanto::search {
namespace {

using testing::json;
using testing::SeededDatabase;
using testing::Via;

json rule(const std::string& field, const std::string& op, const std::string& term,
          const std::string& comb = "and") {
  return {{"field", field}, {"operator", op}, {"term", term}, {"combinator", comb}};
}
json group(json rules, const std::string& comb = "and") {
  return {{"combinator", comb}, {"rules", std::move(rules)}};
}
// A braced list of rules is always a list: a single json in braces is a copy for clang and a one-element
// array for g++.
json group(std::initializer_list<json> rules, const std::string& comb = "and") {
  json list = json::array();
  for (const json& r : rules) list.push_back(r);
  return group(std::move(list), comb);
}

class DescriptionRules : public ::testing::TestWithParam<Via> {
 protected:
  // The texts cover different shapes. GC2 has a null short description and GC4 two empty ones, yet
  // both must still count as not containing a term. The real tags in GC1 vanish from the searched
  // text, while the escaped brackets in GC5 decode to a literal <b> that stays searchable.
  void SetUp() override {
    database.add_cache({"GC1", "<b>Nice</b> Tip", "Ein sch\u00f6ner Spaziergang am Fluss"});
    database.add_cache({"GC2", std::nullopt, "<p>Dose unter dem Stein &amp; Baum</p>"});
    database.add_cache({"GC3", "Stra\u00dfe", "Look for the MAGNETIC key"});
    database.add_cache({"GC4", "", ""});
    database.add_cache({"GC5", "\u00e4\u00f6\u00fc ab &lt;b&gt;Tip", "Say \"hi\" to the owner"});
  }
  SeededDatabase database;
};

struct MatchCase {
  const char* name;
  json groups;
  std::vector<std::string> expected;
};

// An operator negates if it spells notContains in some letter case; "not contains" with a blank is
// taken as a plain contains and so finds GC1. The field "Short" is not recognised and means both
// fields, which is why "dose" finds GC2 through its long description.
TEST_P(DescriptionRules, MatchesTableOfRules) {
  SEARCH_CALLER_OR_SKIP(caller, GetParam(), &database);
  const std::vector<std::string> all{"GC1", "GC2", "GC3", "GC4", "GC5"};
  // Groups and rules are folded from left to right without precedence. In the three-group case
  // fluss gives {GC1}, or magnetic makes it {GC1, GC3}, and straße leaves {GC3}; if `and` bound
  // tighter, GC1 would stay. The first group's combinator has nothing to its left and is ignored,
  // so fluss with "or" followed by tip gives {GC1} and not {GC1, GC5}.
  const std::vector<MatchCase> cases{
      {"no groups", json::array(), all},
      {"only blank terms", json::array({group({rule("both", "contains", " \u00a0 ")})}), all},
      {"contains in short", json::array({group({rule("short", "contains", "tip")})}), {"GC1", "GC5"}},
      {"term is lower-cased", json::array({group({rule("short", "contains", "NICE TIP")})}), {"GC1"}},
      {"short term not in long", json::array({group({rule("long", "contains", "tip")})}), {}},
      {"both fields", json::array({group({rule("both", "contains", "fluss")})}), {"GC1"}},
      {"entity decoded in index", json::array({group({rule("long", "contains", "stein & baum")})}), {"GC2"}},
      {"decoded brackets stay", json::array({group({rule("short", "contains", "<b>tip")})}), {"GC5"}},
      {"not contains",
       json::array({group({rule("both", "notContains", "fluss")})}),
       {"GC2", "GC3", "GC4", "GC5"}},
      {"NotContains any case",
       json::array({group({rule("both", "NOTCONTAINS", "fluss")})}),
       {"GC2", "GC3", "GC4", "GC5"}},
      {"'not contains' does not negate",
       json::array({group({rule("both", "not contains", "fluss")})}),
       {"GC1"}},
      {"field Short means both", json::array({group({rule("Short", "contains", "dose")})}), {"GC2"}},
      {"trimmed term with sharp s",
       json::array({group({rule("short", "contains", "  Stra\u00dfe ")})}),
       {"GC3"}},
      {"two-letter term by scan", json::array({group({rule("short", "contains", "ab")})}), {"GC5"}},
      {"two-letter term in long", json::array({group({rule("long", "contains", "ab")})}), {}},
      {"two umlauts by scan", json::array({group({rule("both", "contains", "\u00c4\u00d6")})}), {"GC5"}},
      {"one letter, both fields", json::array({group({rule("both", "contains", "\u00fc")})}), {"GC5"}},
      {"quote in phrase", json::array({group({rule("both", "contains", "Say \"hi\"")})}), {"GC5"}},
      {"two blanks never match", json::array({group({rule("long", "contains", "dose  unter")})}), {}},
      {"groups joined by or",
       json::array(
           {group({rule("both", "contains", "fluss")}), group({rule("both", "contains", "magnetic")}, "or")}),
       {"GC1", "GC3"}},
      {"(A or B) and C without precedence",
       json::array({group({rule("both", "contains", "fluss")}),
                    group({rule("both", "contains", "magnetic")}, "OR"),
                    group({rule("short", "contains", "stra\u00dfe")})}),
       {"GC3"}},
      {"first group's or is ignored",
       json::array(
           {group({rule("both", "contains", "fluss")}, "or"), group({rule("short", "contains", "tip")})}),
       {"GC1"}},
      {"rules folded left to right",
       json::array({group({rule("both", "contains", "fluss"), rule("both", "contains", "magnetic", "or"),
                           rule("both", "notContains", "key")})}),
       {"GC1"}},
      {"blank first rule: next rule's or is ignored",
       json::array({group({rule("both", "contains", "   "), rule("both", "contains", "fluss", "or"),
                           rule("both", "contains", "nice")})}),
       {"GC1"}},
      {"several hits listed once",
       json::array({group({rule("short", "contains", "tip"), rule("both", "contains", "nice", "or")})}),
       {"GC1", "GC5"}},
      {"rule without combinator joins with and",
       json::array({group({rule("both", "contains", "tip"),
                           {{"field", "both"}, {"operator", "contains"}, {"term", "say"}}})}),
       {"GC5"}},
      {"array forms",
       json::array({json::array({"or", json::array({json::array({"short", "contains", "tip"})})})}),
       {"GC1", "GC5"}},
      {"group without keys keeps all", json::array({json::object()}), all},
  };
  for (const MatchCase& c : cases) {
    auto answer = caller->call("match_description_rules", {{"groups", c.groups}});
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.error();
    // JSON arrays compare element by element, so a repeated code or a different order fails as
    // well.
    EXPECT_EQ(answer.value, json(c.expected)) << c.name;
  }
}

// A request without a usable term is answered without touching the index. Refreshing it first
// would lead to the same codes, so the counts tell the difference: the five seeded caches are
// still queued and nothing is indexed.
TEST_P(DescriptionRules, BlankRulesLeaveTheQueueAlone) {
  SEARCH_CALLER_OR_SKIP(caller, GetParam(), &database);
  auto answer = caller->call("match_description_rules",
                             {{"groups", json::array({group({rule("both", "contains", "  ")})})}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_pending"), 5);
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_fts"), 0);
}

// The table is changed with plain SQL between calls, so each answer depends on the call picking up
// queued changes before it searches. The first call finds nothing but empties the queue, and GC4
// starts with empty texts, so the later hit must come from the updated text.
TEST_P(DescriptionRules, IndexFollowsChangedDescriptions) {
  SEARCH_CALLER_OR_SKIP(caller, GetParam(), &database);
  const json groups = json::array({group({rule("both", "contains", "leuchtturm")})});
  EXPECT_EQ(caller->call("match_description_rules", {{"groups", groups}}).value, json::array());
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_pending"), 0);
  database.exec("UPDATE caches SET long_description = 'Am <i>Leuchtturm</i>' WHERE gc_code = 'GC4'");
  EXPECT_EQ(caller->call("match_description_rules", {{"groups", groups}}).value, json({"GC4"}));
  database.exec("DELETE FROM caches WHERE gc_code = 'GC4'");
  EXPECT_EQ(caller->call("match_description_rules", {{"groups", groups}}).value, json::array());
}

// A rule written as an array needs at least field, operator and term and may add the combinator,
// so two elements are too few and five too many; a group array stops at two. A combinator may be
// left out, but an explicit null is refused. The queue count at the end shows that arguments are
// read before the index is refreshed.
TEST_P(DescriptionRules, UnreadableGroupsAreRejected) {
  SEARCH_CALLER_OR_SKIP(caller, GetParam(), &database);
  const std::string prefix = "invalid args `groups` for command `match_description_rules`: ";
  struct BadCase {
    json args;
    std::string message;
  };
  const std::vector<BadCase> cases{
      {json::object(), "command match_description_rules missing required key groups"},
      {{{"groups", "x"}}, "invalid type: string \"x\", expected a sequence"},
      {{{"groups", json::array({group({{{"operator", "contains"}, {"term", "x"}}})})}},
       "missing field `field`"},
      {{{"groups", json::array({group(json::array({json::array({"short", "contains"})}))})}},
       "invalid length 2, expected struct DescriptionFilterRule with 4 elements"},
      {{{"groups", json::array({group(json::array({json::array({"short", "contains", "x", "and", "y"})}))})}},
       "invalid length 5, expected fewer elements in array"},
      {{{"groups", json::array({json::array({"and", json::array(), 3})})}},
       "invalid length 3, expected fewer elements in array"},
      {{{"groups", json::array({5})}}, "invalid type: integer `5`, expected struct DescriptionFilterGroup"},
      {{{"groups",
         json::array(
             {{{"rules", json::array({{{"field", "short"}, {"operator", "contains"}, {"term", 7}}})}}})}},
       "invalid type: integer `7`, expected a string"},
      {{{"groups", json::array({{{"combinator", nullptr}}})}}, "invalid type: null, expected a string"},
  };
  for (const BadCase& c : cases) {
    auto answer = caller->call("match_description_rules", c.args);
    EXPECT_FALSE(answer.ok) << c.args.dump();
    EXPECT_EQ(answer.error(), prefix + c.message) << c.args.dump();
  }
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_pending"), 5) << "nothing ran";
}

// A negated rule matches caches that lack the term, but without a database there are none to draw
// from, so the call succeeds with an empty list.
TEST_P(DescriptionRules, NoDatabaseAnswersEmptyList) {
  SEARCH_CALLER_OR_SKIP(caller, GetParam(), nullptr);
  auto answer = caller->call("match_description_rules",
                             {{"groups", json::array({group({rule("both", "notContains", "x")})})}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, json::array());
}

INSTANTIATE_TEST_SUITE_P(Search, DescriptionRules, ::testing::Values(Via::InProcess, Via::Cmd),
                         testing::via_name);

// A database large enough to be read in parts on several connections: the answers must equal those
// computed here from the seeded texts, gaps in the ids included.
class LargeDescriptionRules : public ::testing::Test {
 protected:
  static constexpr int kCaches = 30000;
  // The divisors are different primes, so the traits also occur together: 35 has lighthouse and
  // magnet, 55 lighthouse and QX. SetUp writes the texts from these functions and expected() asks
  // them again. The 13 in deleted() is repeated as the loop step in SetUp and must change with it.
  static bool has_lighthouse(int i) { return i % 5 == 0; }
  static bool has_magnet(int i) { return i % 7 == 0; }
  static bool has_qx(int i) { return i % 11 == 0; }
  static bool has_rarity(int i) { return i % 97 == 0; }  // few enough hits to be looked up by id
  static bool deleted(int i) { return i % 13 == 0; }

  // The rows go into an empty table one by one, so cache number i gets id i. The delete loop and
  // the orphan row both rely on that.
  void SetUp() override {
    database.exec("BEGIN");
    for (int i = 1; i <= kCaches; ++i) {
      const std::string code = "GC" + std::to_string(100000 + i);
      const std::string short_text = has_lighthouse(i) ? "Am alten <b>Leuchtturm</b>" : "Im Wald";
      std::string long_text = has_magnet(i) ? "<p>Die Dose ist magnetisch.</p>" : "<p>Nichts hier.</p>";
      // The additions pile up: cache 1067 (11 × 97) has both QX and the rarity, so it is a rarity
      // hit that a notContains qx rule must remove.
      if (has_qx(i)) long_text += " QX";
      if (has_rarity(i)) long_text += " Eine Rarit\u00e4t.";
      database.add_cache({code, short_text, long_text});
    }
    database.exec("COMMIT");
    // Gaps in the ids; the index rows of deleted caches go with them.
    database.exec("BEGIN");
    for (int i = 13; i <= kCaches; i += 13) {
      sqlite::Statement remove(database.db(), "DELETE FROM caches WHERE id = ?1");
      remove.bind(1, static_cast<std::int64_t>(i));
      remove.run();
    }
    database.exec("COMMIT");
  }

  // An index row left behind by a deleted cache (id 26).
  void add_orphan_index_row() {
    // SetUp has deleted cache 26 (2 × 13), so this row matches the rarity searches with no cache
    // behind it and must not add a code to their answers.
    database.exec(
        "INSERT INTO cache_desc_fts (rowid, short_plain, long_plain) VALUES (26, '', 'eine rarit\u00e4t')");
  }

  template <typename Keep>
  static std::vector<std::string> expected(Keep&& keep) {
    std::vector<std::string> out;
    for (int i = 1; i <= kCaches; ++i)
      if (!deleted(i) && keep(i)) out.push_back("GC" + std::to_string(100000 + i));
    return out;
  }

  // The tests open this file again by its path, so SetUp has to commit its rows: another
  // connection would not see uncommitted ones.
  SeededDatabase database{"large.db"};
};

TEST_F(LargeDescriptionRules, PartsGiveTheSameAnswersAsTheSeededTexts) {
  add_orphan_index_row();
  auto state = std::make_shared<app::AppState>();
  state->record.connection = db::open_connection(database.path());
  db::init_schema(state->record.connection->get());
  const auto run = [&](const json& groups) {
    return run_description_rules(*state, read_description_filter_groups(groups));
  };

  EXPECT_EQ(run(json::array({group({rule("short", "contains", "leuchtturm")})})), expected(has_lighthouse));
  EXPECT_EQ(run(json::array({group({rule("long", "notContains", "magnetisch")})})),
            expected([](int i) { return !has_magnet(i); }));
  EXPECT_EQ(run(json::array({group({rule("both", "contains", "qx")})})), expected(has_qx));
  // The first group collects lighthouses and magnets, then the second removes QX: cache 35 stays,
  // while 55 is a lighthouse with QX and drops out.
  EXPECT_EQ(run(json::array(
                {group({rule("short", "contains", "leuchtturm"), rule("long", "contains", "die dose", "or")}),
                 group({rule("long", "notContains", "qx")})})),
            expected([](int i) { return (has_lighthouse(i) || has_magnet(i)) && !has_qx(i); }));
  EXPECT_EQ(run(json::array({group({rule("both", "contains", "nirgendwo")})})), std::vector<std::string>{});
  EXPECT_EQ(run(json::array(
                {group({rule("long", "contains", "rarit\u00e4t"), rule("long", "notContains", "qx")})})),
            expected([](int i) { return has_rarity(i) && !has_qx(i); }));
  EXPECT_EQ(run(json::array({group({rule("long", "contains", "rarit\u00e4t")})})), expected(has_rarity));
  // The first rule finds nothing, so an empty left side must not end the evaluation before the
  // `or` has added its hits.
  EXPECT_EQ(run(json::array({group({rule("both", "contains", "nirgendwo"),
                                    rule("long", "contains", "eine rarit\u00e4t", "or")})})),
            expected(has_rarity));
  EXPECT_EQ(run(json::array()).size(), expected([](int) { return true; }).size());
}

// SQLite hides uncommitted rows from other connections, so reading in parts on extra connections
// would miss GCNEW. The search has to use the connection that holds the open transaction.
TEST_F(LargeDescriptionRules, UncommittedCachesAreSeenInsideAnOpenTransaction) {
  auto state = std::make_shared<app::AppState>();
  state->record.connection = db::open_connection(database.path());
  sqlite3* db = state->record.connection->get();
  db::init_schema(db);
  sqlite::execute_script(db, "BEGIN;");
  sqlite::execute_script(db,
                         "INSERT INTO caches (gc_code, name, lat, lon, short_description) "
                         "VALUES ('GCNEW', 'n', 1, 1, 'Leuchtturm');");
  // The index refresh needs a transaction of its own: index the new row here, as a macro run would.
  flush_description_index(db, false);
  auto codes = run_description_rules(
      *state,
      read_description_filter_groups(json::array({group({rule("short", "contains", "leuchtturm")})})));
  // The codes are already copied out, so the rollback removes the extra row whatever the
  // comparison below says.
  sqlite::execute_script(db, "ROLLBACK;");
  auto want = expected(has_lighthouse);
  // The new row gets an id above the seeded ones, so its code comes last.
  want.push_back("GCNEW");
  EXPECT_EQ(codes, want);
}

// The choice goes by code points, not bytes: "äö" takes four bytes in UTF-8 but is two characters,
// so the text columns are fetched for a scan, while "äöü" has three and uses MATCH. The field
// names are case-sensitive here, so "Long" searches the whole table and not just long_plain.
TEST(DescriptionHitQuery, ChoosesMatchOrInstrByCodePoints) {
  struct QueryCase {
    const char* field;
    const char* term;
    const char* sql;
  };
  const QueryCase cases[] = {
      {"long", "ab", "SELECT rowid, long_plain FROM cache_desc_fts"},
      {"short", "\u00e4\u00f6", "SELECT rowid, short_plain FROM cache_desc_fts"},
      {"both", "a", "SELECT rowid, short_plain, long_plain FROM cache_desc_fts"},
      {"both", "abc", "SELECT rowid FROM cache_desc_fts WHERE cache_desc_fts MATCH ?1"},
      {"short", "abc", "SELECT rowid FROM cache_desc_fts WHERE short_plain MATCH ?1"},
      {"long", "\u00e4\u00f6\u00fc", "SELECT rowid FROM cache_desc_fts WHERE long_plain MATCH ?1"},
      {"Long", "abc", "SELECT rowid FROM cache_desc_fts WHERE cache_desc_fts MATCH ?1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(description_hit_query({c.field, c.term}), c.sql) << c.field << " " << c.term;
  // Inside an FTS5 string a double quote is written twice; undoubled, it would end the phrase
  // after "say " and leave the rest to be read as query syntax.
  EXPECT_EQ(fts_phrase("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(fts_phrase("abc"), "\"abc\"");
}

}  // namespace
}  // namespace trevanto::search

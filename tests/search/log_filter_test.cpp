/*
 * Checks which caches a set of log rules selects, where a rule tests the log type together with
 * the log text or finder name. The table tests send JSON groups through the `match_log_filter`
 * command and run once for each Via value. Two further tests call run_log_filter() directly on a
 * state with its own connection: one breaks off a scan half-way, the other seeds enough logs for a
 * read in parts and compares the answers with lists computed from the seeding formulas.
 */
#include <gtest/gtest.h>

#include "search_fixture.h"

namespace trevanto::search {
namespace {

using testing::json;
using testing::SeededDatabase;
using testing::Via;

json rule(const std::string& text, const std::string& type = "all", const std::string& op = "contains",
          const std::string& comb = "and") {
  return {{"text", text}, {"operator", op}, {"logType", type}, {"combinator", comb}};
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

class LogFilter : public ::testing::TestWithParam<Via> {
 protected:
  // GC1 matches "tftc" through a log text and GC2 through the finder name TftcFan. The stored type
  // of GC5 begins with a blank; rule types are trimmed but stored ones are not, so "Found it" does
  // not find GC5. The GC9 log would match "tftc" too, but answers list rows of the caches table,
  // so its code must not appear.
  void SetUp() override {
    for (const char* code : {"GC1", "GC2", "GC3", "GC4", "GC5"}) database.add_cache({code});
    database.add_log({"GC1", "Found it", "Alice", "TFTC, nice hide"});
    database.add_log({"GC1", "Write note", "Bob", "Needs a new logbook"});
    database.add_log({"GC2", "FOUND IT", "TftcFan", "Great cache"});
    database.add_log({"GC3", "Didn't find it", "Alice", "No luck today \u00c4RGER"});
    database.add_log({"GC5", " Found it", "Carl", "Danke"});
    database.add_log({"GC9", "Found it", "Alice", "tftc"});  // no such cache
    // GC4 has no logs.
  }
  SeededDatabase database;
};

struct MatchCase {
  const char* name;
  json groups;
  std::vector<std::string> expected;
};

// A rule selects caches, not logs, and negation works on that selection. For tftc the hits are
// {GC1, GC2}, so notContains gives {GC3, GC4, GC5}: GC1 stays out although Bob's log lacks the
// word, and GC4 is in without having a log.
TEST_P(LogFilter, MatchesTableOfRules) {
  SEARCH_CALLER_OR_SKIP(caller, GetParam(), &database);
  const std::vector<std::string> all{"GC1", "GC2", "GC3", "GC4", "GC5"};
  // Type and text must meet in the same log: GC1 has a "Found it" log and a log with "logbook",
  // but they are two logs, so that case is empty. Rules with blank text and type "all" are
  // dropped, and the next rule then counts as the first, its "or" ignored. In an array rule the
  // trailing elements may be missing; an empty array is such a dropped rule.
  const std::vector<MatchCase> cases{
      {"no groups", json::array(), all},
      {"only empty rules of type all", json::array({group({rule("", "all"), rule("  ", "ALL")})}), all},
      {"text in log text or finder", json::array({group({rule(" TFTC ")})}), {"GC1", "GC2"}},
      {"text inside a longer word", json::array({group({rule("uck")})}), {"GC3"}},
      {"Unicode lower case of text and rule", json::array({group({rule("\u00e4rger")})}), {"GC3"}},
      {"type in any case", json::array({group({rule("", "found it")})}), {"GC1", "GC2"}},
      {"type trimmed, stored type not", json::array({group({rule("", "  Found it ")})}), {"GC1", "GC2"}},
      {"type and text", json::array({group({rule("luck", "Didn't find it")})}), {"GC3"}},
      {"type and text of another log", json::array({group({rule("logbook", "Found it")})}), {}},
      {"not contains", json::array({group({rule("tftc", "all", "notContains")})}), {"GC3", "GC4", "GC5"}},
      {"notcontains in any case",
       json::array({group({rule("tftc", "all", "NOTCONTAINS")})}),
       {"GC3", "GC4", "GC5"}},
      {"leading blank does not negate",
       json::array({group({rule("tftc", "all", " notContains")})}),
       {"GC1", "GC2"}},
      {"negated type", json::array({group({rule("", "Found it", "notContains")})}), {"GC3", "GC4", "GC5"}},
      {"negated type and text",
       json::array({group({rule("tftc", "Found it", "notContains")})}),
       {"GC3", "GC4", "GC5"}},
      {"rules joined by OR",
       json::array({group({rule("luck"), rule("danke", "all", "contains", "OR")})}),
       {"GC3", "GC5"}},
      {"(A or B) and C",
       json::array(
           {group({rule("luck")}), group({rule("logbook")}, "or"), group({rule("", "Write note")}, "and")}),
       {"GC1"}},
      {"first group's or ignored",
       json::array({group({rule("luck")}, "or"), group({rule("", "Found it")})}),
       {}},
      {"dropped first rule: next rule's or ignored",
       json::array({group({rule(""), rule("tftc", "all", "contains", "or"), rule("", "Write note")})}),
       {"GC1"}},
      {"array forms",
       json::array({json::array({"and", json::array({json::array({"danke"}), json::array()})})}),
       {"GC5"}},
      {"missing keys default", json::array({{{"rules", json::array({{{"text", "great"}}})}}}), {"GC2"}},
  };
  for (const MatchCase& c : cases) {
    auto answer = caller->call("match_log_filter", {{"groups", c.groups}});
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.error();
    EXPECT_EQ(answer.value, json(c.expected)) << c.name;
  }
}

TEST_P(LogFilter, UnreadableGroupsAreRejected) {
  SEARCH_CALLER_OR_SKIP(caller, GetParam(), &database);
  const std::string prefix = "invalid args `groups` for command `match_log_filter`: ";
  // Missing keys fall back to defaults in the table above, but a key that is present must have the
  // right type, so a null combinator is refused. An array rule holds at most four elements.
  const std::vector<std::pair<json, std::string>> cases{
      {json::object(), "command match_log_filter missing required key groups"},
      {{{"groups", "tftc"}}, "invalid type: string \"tftc\", expected a sequence"},
      {{{"groups", json::array({group(json::array({5}))})}},
       "invalid type: integer `5`, expected struct LogFilterRule"},
      {{{"groups", json::array({group(json::array({{{"text", "x"}, {"combinator", nullptr}}}))})}},
       "invalid type: null, expected a string"},
      {{{"groups", json::array({{{"combinator", nullptr}}})}}, "invalid type: null, expected a string"},
      {{{"groups", json::array({group(json::array({json::array({"a", "b", "c", "d", "e"})}))})}},
       "invalid length 5, expected fewer elements in array"},
      {{{"groups", json::array({{{"rules", "x"}}})}}, "invalid type: string \"x\", expected a sequence"},
  };
  for (const auto& [args, message] : cases) {
    auto answer = caller->call("match_log_filter", args);
    EXPECT_FALSE(answer.ok) << args.dump();
    EXPECT_EQ(answer.error(), prefix + message) << args.dump();
  }
}

// The negated rule would match caches without the text, but with no database the answer is an
// empty list and not an error.
TEST_P(LogFilter, NoDatabaseAnswersEmptyList) {
  SEARCH_CALLER_OR_SKIP(caller, GetParam(), nullptr);
  auto answer =
      caller->call("match_log_filter", {{"groups", json::array({group({rule("x", "all", "notContains")})})}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, json::array());
}

INSTANTIATE_TEST_SUITE_P(Search, LogFilter, ::testing::Values(Via::InProcess, Via::Cmd), testing::via_name);

}  // namespace
}  // namespace trevanto::search

#include "search/log_filter.h"

namespace trevanto::search {
namespace {

// A scan that fails part-way is an error, never an answer built from the rows read so far.
TEST(LogFilterFailure, InterruptedScanIsAnError) {
  testing::SeededDatabase database;
  for (int i = 0; i < 200; ++i) {
    const std::string code = "GC" + std::to_string(i);
    database.add_cache({code});
    database.add_log({code, "Found it", "Alice", "tftc"});
  }
  app::AppState state;
  state.record.connection = db::open_connection(database.path());
  int steps = 0;
  // SQLite calls the handler about every 10 virtual machine steps, and a nonzero return interrupts
  // the running statement. From the 31st call on it returns 1, which the 200 seeded logs are
  // enough to reach. The handler keeps a pointer to `steps`, so that variable must live as long as
  // the handler is set.
  sqlite3_progress_handler(
      state.record.connection->get(), 10,
      [](void* counter) { return ++*static_cast<int*>(counter) > 30 ? 1 : 0; }, &steps);
  const std::vector<LogFilterGroup> groups{{"and", {{"tftc", "contains", "all", "and"}}}};
  try {
    run_log_filter(state, groups);
    FAIL() << "expected an error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.text()), "Log-Filter konnte nicht ausgeführt werden: interrupted");
  }
  // Without the handler the same state gives all 200 codes, so an interrupted scan must leave the
  // connection usable.
  sqlite3_progress_handler(state.record.connection->get(), 0, nullptr, nullptr);
  EXPECT_EQ(run_log_filter(state, groups).size(), 200u);
}

}  // namespace
}  // namespace trevanto::search

namespace trevanto::search {
namespace {

// Enough logs to be read in rowid parts on several connections; a cache's logs lie in different parts.
TEST(LogFilterLarge, PartsGiveTheSameAnswersAsTheSeededLogs) {
  constexpr int kCaches = 2500;
  constexpr int kLogsPerCache = 10;
  const auto code = [](int i) { return "GC" + std::to_string(10000 + i); };
  // 3 and 7 share no factor, so 21 and its multiples have both traits, which lets the `or` case
  // below check that such a cache is listed once.
  const auto has_bridge = [](int i) { return i % 7 == 0; };
  const auto has_dnf = [](int i) { return i % 3 == 0; };
  testing::SeededDatabase database("logs.db");
  database.exec("BEGIN");
  for (int i = 1; i <= kCaches; ++i) database.add_cache({code(i)});
  // Round by round, so that one cache's logs are spread over the whole rowid span.
  for (int round = 0; round < kLogsPerCache; ++round) {
    // The log of cache i in a given round is number round × 2500 + i. Cache 7 has its bridge text
    // in log 22507 and plain texts in 7, 2507 and so on. A part that sees just the plain logs
    // cannot decide a notContains rule; the hits of all parts have to be merged before the
    // complement is taken.
    for (int i = 1; i <= kCaches; ++i) {
      const bool last = round == kLogsPerCache - 1;
      const std::string type = last && has_dnf(i) ? "Didn't find it" : "Found it";
      const std::string text = last && has_bridge(i) ? "Unter der Br\u00fccke" : "TFTC";
      database.add_log({code(i), type, "Finder" + std::to_string(i), text});
    }
  }
  database.exec("COMMIT");
  app::AppState state;
  state.record.connection = db::open_connection(database.path());
  const auto expected = [&](auto keep) {
    std::vector<std::string> out;
    for (int i = 1; i <= kCaches; ++i)
      if (keep(i)) out.push_back(code(i));
    return out;
  };
  EXPECT_EQ(run_log_filter(state, {{"and", {{"BR\u00dcCKE", "contains", "all", "and"}}}}),
            expected(has_bridge));
  EXPECT_EQ(run_log_filter(state, {{"and", {{"br\u00fccke", "notContains", "all", "and"}}}}),
            expected([&](int i) { return !has_bridge(i); }));
  // This selects 833 caches by type and 357 by text, of which 119 are the same, so 1071 codes are
  // expected.
  EXPECT_EQ(
      run_log_filter(
          state,
          {{"and", {{"", "contains", "Didn't find it", "and"}, {"br\u00fccke", "contains", "all", "or"}}}}),
      expected([&](int i) { return has_dnf(i) || has_bridge(i); }));
  // The search is for a substring, so "finder250" would find cache 250 and cache 2500 alike; the
  // full number 2500 occurs in one name.
  EXPECT_EQ(run_log_filter(state, {{"and", {{"finder2500", "contains", "all", "and"}}}}),
            std::vector<std::string>{code(2500)});
}

}  // namespace
}  // namespace trevanto::search

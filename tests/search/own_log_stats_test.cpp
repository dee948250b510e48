/*
 * Checks the statistics drawn from a cacher's found logs: word and character counts, longest and
 * shortest log, thank-you formulas and most frequent words. The fixture tests call the
 * `get_own_log_stats` command on seeded caches, where logs are chosen by finder name or, without a
 * name, by taking caches with a single found log. The later tests hand rows straight to
 * compute_own_log_stats(), so they cover the text handling without a database.
 */
#include "search/own_log_stats.h"

#include <gtest/gtest.h>

#include "search_fixture.h"

namespace trevanto::search {
namespace {

using testing::json;
using testing::SeededDatabase;
using testing::Via;

// words(3) gives "w0 w1 w2", so the number of words is known and none is long enough for the top
// words.
std::string words(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " w" : "w") + std::to_string(i);
  return out;
}

class OwnLogStatsScenario : public ::testing::TestWithParam<Via> {
 protected:
  // The finder is stored as "Me", "me" and "ME ", and one type as " found it ", so both need
  // trimming and case folding to match. Three logs must stay out: one by another finder, a note,
  // and the one on GC14, which is not marked as found.
  void SetUp() override {
    for (const char* code : {"GC10", "GC11", "GC12", "GC13"})
      database.add_cache({code, {}, {}, true, std::string("Name ") + code});
    database.add_cache({"GC14", {}, {}, false, "Not found"});
    database.add_log({"GC10", "Found it", "Me", "<p><b>Danke&nbsp;f\u00fcr den Cache</b></p>", "2024-01-10"});
    database.add_log({"GC11", " found it ", "me", "Danke\nF\u00dcR den\n\nCache!", "2024-01-11"});
    database.add_log(
        {"GC12", "Attended", "ME ", "TFTC Dose!! (Dose) dose f\u00fcr Cache <3 und der Rest", "2024-01-12"});
    database.add_log({"GC13", "Found it", "Other", "Somebody else's log", "2024-01-13"});
    database.add_log({"GC13", "Write note", "Me", "Just a note", "2024-01-13"});
    database.add_log({"GC14", "Found it", "Me", "Not marked found", "2024-01-14"});
    // Without a cacher name: one found log per cache in scope counts.
    const std::pair<const char*, int> solo[] = {{"GC20", 1}, {"GC21", 2}, {"GC22", 3}, {"GC23", 10}};
    // Zed and Amy get two logs each, which sets up the tie for the matched finder. Counting either
    // of Amy's logs on GC24 would break it.
    const char* finders[] = {"Zed", "Amy", "Amy", "Zed"};
    int i = 0;
    for (const auto& [code, n] : solo) {
      database.add_cache({code, {}, {}, true});
      database.add_log({code, "Found it", finders[i++], words(n)});
    }
    database.add_cache({"GC24", {}, {}, true});
    database.add_log({"GC24", "Found it", "Amy", "first"});
    database.add_log({"GC24", "Webcam Photo Taken", "Amy", "second"});
    // Snippets: exactly 140, 141, and 141 with a blank as the 140th character.
    database.add_cache({"GC30", {}, {}, true});
    database.add_log({"GC30", "Found it", "Snip", std::string(140, 'a')});
    database.add_cache({"GC31", {}, {}, true});
    // The three umlauts bring this to 141 characters but 144 bytes, so cutting by bytes would give
    // a different snippet.
    database.add_log({"GC31", "Found it", "Snip", std::string(138, 'b') + "\u00e4\u00f6\u00fc"});
    database.add_cache({"GC32", {}, {}, true});
    database.add_log({"GC32", "Found it", "Snip", std::string(139, 'c') + " d"});
  }
  SeededDatabase database;
};

TEST_P(OwnLogStatsScenario, OwnLogsByCacherName) {
  SEARCH_CALLER_OR_SKIP(caller, GetParam(), &database);
  // A null gcCodes puts no limit on the caches, whereas an empty list selects none, as
  // EmptyStatistics shows.
  auto answer = caller->call("get_own_log_stats", {{"cacherName", " ME "}, {"gcCodes", nullptr}});
  ASSERT_TRUE(answer.ok) << answer.error();
  const json& s = answer.value;
  EXPECT_EQ(s["matchedFinder"], "ME");
  EXPECT_EQ(s["totalLogs"], 3);
  // 3 words / 24 chars (the entity stays), 4 words / 20 chars, 6 words / 33 chars (cut at "<").
  EXPECT_EQ(s["totalWords"], 13);
  EXPECT_EQ(s["totalChars"], 77);
  EXPECT_DOUBLE_EQ(s["avgWords"].get<double>(), 13.0 / 3.0);
  EXPECT_DOUBLE_EQ(s["medianWords"].get<double>(), 4.0);
  EXPECT_EQ(s["tftcCount"], 2);
  EXPECT_DOUBLE_EQ(s["tftcPct"].get<double>(), 200.0 / 3.0);
  EXPECT_EQ(s["longestLog"], json::parse(R"({"gcCode":"GC12","cacheName":"Name GC12","logDate":"2024-01-12",
      "wordCount":6,"charCount":33,"snippet":"TFTC Dose!! (Dose) dose f\u00fcr Cache"})"));
  // Length goes by words, not characters: GC10 has 3 words and 24 characters, GC11 has 4 words but
  // just 20.
  EXPECT_EQ(s["shortestLog"]["gcCode"], "GC10");
  EXPECT_EQ(s["shortestLog"]["snippet"], "Danke&nbsp;f\u00fcr den Cache");
  EXPECT_EQ(s["shortestLog"]["charCount"], 24);
  // Punctuation at the edges is stripped, so "Dose!!", "(Dose)" and "dose" add up to 3. "Cache" is
  // left out despite its five letters, and equal counts are sorted by word.
  EXPECT_EQ(s["topWords"], json::parse(R"([{"word":"dose","count":3},{"word":"danke","count":1},
      {"word":"danke&nbsp;f\u00fcr","count":1},{"word":"tftc","count":1}])"));
}

TEST_P(OwnLogStatsScenario, WithoutNameOneFoundLogPerCache) {
  SEARCH_CALLER_OR_SKIP(caller, GetParam(), &database);
  auto answer =
      caller->call("get_own_log_stats", {{"gcCodes", {" gc20", "GC21 ", "GC22", "GC23", "GC24", "  "}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  const json& s = answer.value;
  EXPECT_EQ(s["matchedFinder"], "Amy") << "tie of two: the smaller name in byte order";
  EXPECT_EQ(s["totalLogs"], 4) << "GC24 has two found logs and contributes neither";
  // With 1, 2, 3 and 10 words the median is the mean of the middle two, (2 + 3) / 2 = 2.5, and the
  // average is 16 / 4.
  EXPECT_DOUBLE_EQ(s["medianWords"].get<double>(), 2.5);
  EXPECT_DOUBLE_EQ(s["avgWords"].get<double>(), 4.0);
  EXPECT_EQ(s["longestLog"]["gcCode"], "GC23");
  EXPECT_EQ(s["shortestLog"]["gcCode"], "GC20");
  EXPECT_EQ(s["tftcCount"], 0);
  EXPECT_EQ(s["topWords"], json::array()) << "w0, w1 … are shorter than four letters after stripping digits";
}

TEST_P(OwnLogStatsScenario, SnippetLengths) {
  SEARCH_CALLER_OR_SKIP(caller, GetParam(), &database);
  // Up to 140 characters a text is kept whole. Longer ones are cut after the 140th and get an
  // ellipsis on top; a blank at the cut is removed first, so GC32 keeps 139 letters.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"GC30", std::string(140, 'a')},
      {"GC31", std::string(138, 'b') + "\u00e4\u00f6\u2026"},
      {"GC32", std::string(139, 'c') + "\u2026"},
  };
  for (const auto& [code, snippet] : cases) {
    auto answer = caller->call("get_own_log_stats", {{"gcCodes", {code}}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value["longestLog"]["snippet"], snippet) << code;
    EXPECT_EQ(answer.value["matchedFinder"], "Snip");
  }
}

TEST_P(OwnLogStatsScenario, EmptyStatistics) {
  SEARCH_CALLER_OR_SKIP(caller, GetParam(), &database);
  const json empty_body = json::parse(R"({"totalLogs":0,"totalWords":0,"totalChars":0,"avgWords":0.0,
      "medianWords":0.0,"longestLog":null,"shortestLog":null,"tftcCount":0,"tftcPct":0.0,"topWords":[]})");
  // The finder is reported even when no log counts: a given name comes back as it is, and without
  // one the value is null. A list of blank codes is an empty scope, not a missing one.
  const std::vector<std::pair<json, json>> cases{
      {{{"cacherName", "Me"}, {"gcCodes", json::array()}}, "Me"},
      {{{"cacherName", "Nobody"}}, "Nobody"},
      {{{"gcCodes", {" ", ""}}}, nullptr},
      {{{"cacherName", "Me"}, {"gcCodes", {"GC14"}}}, "Me"},
  };
  for (const auto& [args, finder] : cases) {
    auto answer = caller->call("get_own_log_stats", args);
    ASSERT_TRUE(answer.ok) << answer.error();
    json expected = empty_body;
    expected["matchedFinder"] = finder;
    EXPECT_EQ(answer.value, expected) << args.dump();
  }
  auto blank_name = caller->call("get_own_log_stats", {{"cacherName", " \u00a0 "}, {"gcCodes", {"GC20"}}});
  EXPECT_EQ(blank_name.value["matchedFinder"], "Zed") << "a blank name counts as no name";
  auto wrong = caller->call("get_own_log_stats", {{"gcCodes", "GC1"}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.error().rfind("invalid args `gcCodes` for command `get_own_log_stats`: ", 0), 0u)
      << wrong.error();
}

TEST_P(OwnLogStatsScenario, NoDatabaseGivesEmptyStatistics) {
  SEARCH_CALLER_OR_SKIP(caller, GetParam(), nullptr);
  auto answer = caller->call("get_own_log_stats", {{"cacherName", "  Me "}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["matchedFinder"], "Me");
  EXPECT_EQ(answer.value["totalLogs"], 0);
  EXPECT_EQ(answer.value["longestLog"], nullptr);
}

INSTANTIATE_TEST_SUITE_P(Search, OwnLogStatsScenario, ::testing::Values(Via::InProcess, Via::Cmd),
                         testing::via_name);

TEST(OwnLogStats, WordsAndThankYouFormulas) {
  auto row = [](std::string text) { return FoundLogRow{"GC1", "N", "2024", "Me", std::move(text)}; };
  struct Case {
    const char* text;
    std::uint64_t words, chars, tftc;
  };
  // Tags and a lone ">" act as blanks, so "<b>x</b>y" becomes "x y" with 2 words and 3 characters.
  // A "<" that is never closed drops the rest of the text, which leaves "I" of "I <3 caching".
  // Runs of white space, no-break spaces included, shrink to one blank before counting.
  const Case cases[] = {
      {"DANKE\tF\u00dcR  den\r\nCACHE!", 4, 20, 1},
      {"Danke fuer den Cache", 4, 20, 1},
      {"t4tc", 1, 4, 1},
      {"<b>x</b>y", 2, 3, 0},
      {"a > b", 2, 3, 0},
      {"I <3 caching", 1, 1, 0},
      {"   ", 0, 0, 0},
      {"Thanks  for\u00a0the cache", 4, 20, 1},
  };
  for (const Case& c : cases) {
    auto stats = compute_own_log_stats({row(c.text)}, std::string("me"), std::nullopt);
    EXPECT_EQ(stats.total_words, c.words) << c.text;
    EXPECT_EQ(stats.total_chars, c.chars) << c.text;
    EXPECT_EQ(stats.tftc_count, c.tftc) << c.text;
  }
  auto stats = compute_own_log_stats({row("Dose!! (Dose) dose \u00fcber-all F\u00fcr Cache FOUND")},
                                     std::string("Me"), std::nullopt);
  ASSERT_EQ(stats.top_words.size(), 2u);
  EXPECT_EQ(stats.top_words[0].word, "dose");
  EXPECT_EQ(stats.top_words[0].count, 3u);
  EXPECT_EQ(stats.top_words[1].word, "\u00fcber-all");
}

TEST(OwnLogStats, TopWordsKeepTwelveByCountThenWord) {
  std::string text;
  // Together with the line below this makes 15 different words: wordn occurs 3 times, zzzz twice
  // and the others once. Twelve places leave room for worda to wordj, so wordk, wordl and wordm
  // fall out.
  for (int i = 0; i < 14; ++i) text += std::string("word") + static_cast<char>('a' + i) + " ";
  text += "wordn wordn zzzz zzzz";
  auto stats = compute_own_log_stats({{"GC1", "N", "d", "Me", text}}, std::string("Me"), std::nullopt);
  ASSERT_EQ(stats.top_words.size(), 12u);
  EXPECT_EQ(stats.top_words[0].word, "wordn");
  EXPECT_EQ(stats.top_words[0].count, 3u);
  EXPECT_EQ(stats.top_words[1].word, "zzzz");
  EXPECT_EQ(stats.top_words[2].word, "worda");
  EXPECT_EQ(stats.top_words[11].word, "wordj");
}

TEST(OwnLogStats, JsonKeysInRecordOrder) {
  auto stats = compute_own_log_stats({{"GC1", "N", "2024-01-01", "Me", "Hallo Welt"}}, std::string("Me"),
                                     std::nullopt);
  // Comparing the dumped text also checks the key order and number format, such as 2.0 for a whole
  // average.
  EXPECT_EQ(
      dump_json(serialize_own_log_stats(stats)),
      R"({"matchedFinder":"Me","totalLogs":1,"totalWords":2,"totalChars":10,"avgWords":2.0,"medianWords":2.0,)"
      R"("longestLog":{"gcCode":"GC1","cacheName":"N","logDate":"2024-01-01","wordCount":2,"charCount":10,)"
      R"("snippet":"Hallo Welt"},"shortestLog":{"gcCode":"GC1","cacheName":"N","logDate":"2024-01-01",)"
      R"("wordCount":2,"charCount":10,"snippet":"Hallo Welt"},"tftcCount":0,"tftcPct":0.0,)"
      R"("topWords":[{"word":"hallo","count":1},{"word":"welt","count":1}]})");
}

// Both texts have 2 words and 9 characters, so a later log must be strictly longer or shorter to
// replace the first.
TEST(OwnLogStats, EqualLogsKeepTheFirstAsLongestAndShortest) {
  auto stats =
      compute_own_log_stats({{"GC1", "A", "d1", "Me", "same text"}, {"GC2", "B", "d2", "Me", "also same"}},
                            std::string("Me"), std::nullopt);
  EXPECT_EQ(stats.longest_log->gc_code, "GC1");
  EXPECT_EQ(stats.shortest_log->gc_code, "GC1");
}

}  // namespace
}  // namespace trevanto::search

/*
 * Checks the commands that read caches, logs, waypoints and attributes, and below them the log
 * summary, the JSON text helpers and the bulk loading of full records. A harness holds the
 * database of a test: SQL goes in through exec, a command answers through call (ok flag and text)
 * or through ok (parsed JSON), and the results are compared with literal text or with the records
 * of the seed header. The later list tests call the writers directly on the app record under the
 * state's mutex and compare sequential, sliced and in-part reading. The threaded ones park the
 * reading at a gate, which has to be opened before the reading thread can be joined.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

#include "app/error_log.h"
#include "db/cache_db_harness.h"
#include "db/cache_list.h"
#include "db/cache_record.h"
#include "db/cache_seed.h"
#include "db/full_caches.h"
#include "support/answer_parts.h"
#include "support/cache_list_reader.h"
#include "support/temp_dir.h"
#include "util/json_writer.h"

namespace trevanto::db {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using testing::CacheDbHarness;
using testing::read_cache_list_columns;
using namespace testing::seed;

TEST(CacheReadCommands, WithoutDatabase) {
  // The false argument leaves the harness without an open database. List commands then answer an
  // empty array, while the single cache has no empty form and reports an error.
  CacheDbHarness h(false);
  EXPECT_EQ(h.call("get_caches").text, "[]");
  auto detail = h.call("get_cache_detail", {{"gcCode", "GC1"}});
  EXPECT_FALSE(detail.ok);
  EXPECT_EQ(detail.text, "Keine aktive Datenbank geöffnet.");
  EXPECT_EQ(h.call("get_cache_logs", {{"gcCode", "GC1"}}).text, "[]");
  EXPECT_EQ(h.call("get_waypoints", {{"parentGcCode", "GC1"}}).text, "[]");
  EXPECT_EQ(h.call("get_cache_attributes", {{"gcCode", "GC1"}}).text, "[]");
}

TEST(CacheReadCommands, DetailAndListGiveTheExactRecords) {
  CacheDbHarness h;
  h.exec(kSeed);
  // The argument of expected_gc1 picks the single-cache form; the list check below needs true,
  // because the two answers differ in long texts and attribute order.
  expect_record(h.ok("get_cache_detail", {{"gcCode", "GC1"}}), expected_gc1(false));
  expect_record(h.ok("get_cache_detail", {{"gcCode", "GC2"}}), expected_gc2());
  auto list = h.ok("get_caches");
  ASSERT_EQ(list.size(), 2u);
  expect_record(list[0], expected_gc1(true));
  expect_record(list[1], expected_gc2());
}

TEST(CacheReadCommands, ListRecordsAnswerCompactJson) {
  CacheDbHarness h;
  h.exec(kSeed);
  auto text = h.call("get_cache_detail", {{"gcCode", "GC2"}}).text;
  // The import date itself contains a blank, 23 characters after the start of "importedAt", so the
  // search begins 30 characters on. Behind it GC2 has just nulls, zeros, booleans and empty
  // arrays, so a blank found there would come from formatting.
  EXPECT_EQ(text.find(' ', text.find("importedAt") + 30), std::string::npos);
  // rfind with start position 0 can match at the very beginning and nowhere else, which makes it a
  // prefix test for the first three keys and their order.
  EXPECT_EQ(text.rfind("{\"id\":8,\"gcCode\":\"GC2\",\"cacheId\":null,", 0), 0u) << text;
}

TEST(CacheReadCommands, MissingCacheAndLetterCase) {
  CacheDbHarness h;
  h.exec(kSeed);
  // Codes are compared exactly: "gc1" does not find GC1, although the seed has a waypoint under
  // that spelling. The empty code takes the same path as an unknown one.
  for (const char* code : {"gc1", "GC3", ""}) {
    auto outcome = h.call("get_cache_detail", {{"gcCode", code}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text,
              fmt::format("Cache '{}' konnte nicht geladen werden: Query returned no rows", code));
  }
  // For logs and attributes an unknown code is no error but an empty list, unlike the detail
  // command above.
  EXPECT_EQ(h.call("get_cache_logs", {{"gcCode", "gc1"}}).text, "[]");
  EXPECT_EQ(h.call("get_cache_attributes", {{"gcCode", "gc1"}}).text, "[]");
  // Only the waypoint stored under the lower-case parent.
  auto lower = h.ok("get_waypoints", {{"parentGcCode", "gc1"}});
  ASSERT_EQ(lower.size(), 1u);
  EXPECT_EQ(lower[0]["code"], "XX0001");
}

TEST(CacheReadCommands, MissingArgumentIsRejected) {
  CacheDbHarness h;
  // The database is open but empty, so a lookup would have failed with the "no rows" text. The
  // message about the argument shows that the arguments are checked before that.
  auto outcome = h.call("get_cache_detail", json::object());
  EXPECT_FALSE(outcome.ok);
  EXPECT_THAT(outcome.text, ::testing::HasSubstr("invalid args `gcCode` for command `get_cache_detail`"));
}

TEST(CacheReadCommands, LogsWaypointsAndAttributesInOrder) {
  CacheDbHarness h;
  h.exec(kSeed);
  auto logs = h.ok("get_cache_logs", {{"gcCode", "GC1"}});
  ASSERT_EQ(logs.size(), 5u);
  // A full log record keeps the stored date with its time and all of its fields; the cut to ten
  // bytes applies to the summary inside a cache record.
  EXPECT_EQ(
      logs[0].dump(),
      R"({"id":1,"logId":"L1","gcCode":"GC1","logDate":"2024-05-03T10:00:00Z","logType":"Didn't find it","finder":"Anna","finderId":"a1","text":"nope","encoded":false,"logLat":null,"logLon":null})");
  // The stored 1 in the encoded column comes out as true, and coordinates are passed on as numbers
  // where the row has them.
  EXPECT_EQ(
      logs[1].dump(),
      R"({"id":2,"logId":"L2","gcCode":"GC1","logDate":"2024-05-02","logType":"DNF","finder":"Ben","finderId":null,"text":"no","encoded":true,"logLat":48.1,"logLon":11.5})");
  // The third waypoint of the seed hangs on "gc1" and must not show up here.
  auto waypoints = h.ok("get_waypoints", {{"parentGcCode", "GC1"}});
  EXPECT_EQ(
      waypoints.dump(),
      R"([{"id":1,"code":"PK0001","parentGcCode":"GC1","prefix":"PK","name":"Parking","waypointType":"Parking Area","lat":48.13,"lon":11.57,"comment":"free","url":null},)"
      R"({"id":2,"code":"S10001","parentGcCode":"GC1","prefix":"S1","name":"Stage 1","waypointType":"Physical Stage","lat":48.14,"lon":11.58,"comment":null,"url":"https://x"}])");
  // Set attributes come first, sorted by name, then the negated one. The ids 3, 2, 1 show that the
  // order of insertion plays no part.
  auto attributes = h.ok("get_cache_attributes", {{"gcCode", "GC1"}});
  EXPECT_EQ(attributes.dump(),
            R"([{"id":3,"gcCode":"GC1","attributeId":6,"inc":true,"name":"Available at all times"},)"
            R"({"id":2,"gcCode":"GC1","attributeId":1,"inc":true,"name":"Dogs"},)"
            R"({"id":1,"gcCode":"GC1","attributeId":42,"inc":false,"name":"Needs maintenance"}])");
}

// Log summary: logs given newest first (the test stores them with falling dates).
struct SummaryCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> logs;  // (type, date)
  std::vector<std::pair<std::int64_t, int>> attributes;   // (id, inc)
  // Expected number of failed searches counted from the newest log back to the log that ends the
  // streak.
  std::uint64_t dnf;
  const char* last_found;  // nullptr = null
  const char* last_log;
  // True through a maintenance request with no newer owner maintenance, or through attribute 42
  // with inc set.
  bool needs_maintenance;
};

// In the first case the two newest logs are failed searches and count, " found it " is trimmed and
// ends the streak, and the failure of 2024-05-01 lies behind it, so the result is 2. A date is
// trimmed and a timestamp cut to its day, but "01.05.2024" is not rewritten, and a blank date
// gives way to an older one. For maintenance the newest request or owner visit decides; a find in
// between changes nothing.
const SummaryCase kSummaryCases[] = {
    {"dnf_streak_until_found",
     {{"Didn't find it", "2024-05-05"},
      {"DNF", "2024-05-04"},
      {"Write note", "2024-05-03"},
      {" found it ", "2024-05-02"},
      {"Didn't find it", "2024-05-01"}},
     {},
     2,
     "2024-05-02",
     "2024-05-05",
     false},
    {"datetime_found_log", {{"Found it", "2024-05-01T10:00:00Z"}}, {}, 0, "2024-05-01", "2024-05-01", false},
    {"blank_around_date", {{"Found", "  2024-05-01  "}}, {}, 0, "2024-05-01", "2024-05-01", false},
    {"odd_dates_stay_trimmed",
     {{"Write note", "2024-5-1 "}, {"Found it!", "01.05.2024"}},
     {},
     0,
     "01.05.2024",
     "2024-5-1",
     false},
    {"blank_date_sets_no_date",
     {{"Found it", "   "}, {"Found it", "2024-01-01"}},
     {},
     0,
     "2024-01-01",
     "2024-01-01",
     false},
    {"needs_after_maintenance",
     {{"Needs Maintenance", "2024-05-03"},
      {"Owner Maintenance", "2024-05-02"},
      {"Needs Archived", "2024-05-01"}},
     {},
     0,
     nullptr,
     "2024-05-03",
     true},
    {"maintenance_after_needs",
     {{"Owner Maintenance", "2024-05-02"}, {"Needs Maintenance", "2024-05-01"}},
     {},
     0,
     nullptr,
     "2024-05-02",
     false},
    {"found_does_not_clear_needs",
     {{"Found it", "2024-05-02"}, {"needs maintenance", "2024-05-01"}},
     {},
     0,
     "2024-05-02",
     "2024-05-02",
     true},
    {"enable_listing_ends_streak",
     {{"dnf", "2024-05-02"}, {"Enable Listing", "2024-05-01"}, {"DNF", "2024-04-01"}},
     {},
     1,
     nullptr,
     "2024-05-02",
     false},
    {"attended_and_webcam_count_as_found",
     {{"Attended", "2024-05-02"}, {"Webcam Photo Taken", "2024-05-01"}},
     {},
     0,
     "2024-05-02",
     "2024-05-02",
     false},
    {"will_attend_is_not_found",
     {{"Will Attend", "2024-05-02"}, {"didnt find it", "2024-05-01"}},
     {},
     1,
     nullptr,
     "2024-05-02",
     false},
    {"attribute_42_set", {}, {{42, 1}}, 0, nullptr, nullptr, true},
    {"attribute_42_negated", {}, {{42, 0}}, 0, nullptr, nullptr, false},
};

TEST(CacheReadCommands, LogSummaryCasesInDetailAndList) {
  for (const SummaryCase& c : kSummaryCases) {
    SCOPED_TRACE(c.name);
    // A fresh database for each case, so that rows of one case cannot leak into the summary of the
    // next.
    CacheDbHarness h;
    h.exec("INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC1', 'x', 1, 2)");
    int n = 0;
    for (auto& [type, date] : c.logs) {
      ++n;
      // The values are pasted into the SQL text, so the quote in "Didn't find it" has to be
      // doubled. This is the one type in the table with a quote; a new case with another quoted
      // type needs the same treatment.
      h.exec(
          fmt::format("INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) "
                      "VALUES ('L{}', 'GC1', '{}', '{}', 'f', 't')",
                      n, date, std::string(type) == "Didn't find it" ? "Didn''t find it" : type));
    }
    for (auto& [id, inc] : c.attributes)
      h.exec(fmt::format(
          "INSERT INTO cache_attributes (gc_code, attribute_id, inc, name) VALUES ('GC1', {}, {}, 'a')", id,
          inc));
    auto detail = h.ok("get_cache_detail", {{"gcCode", "GC1"}});
    auto listed = h.ok("get_caches")[0];
    // Detail and list must agree on the summary, so both records go through the same checks.
    for (const auto& record : {detail, listed}) {
      EXPECT_EQ(record["logCount"], c.logs.size());
      // Equal to the log count because no case has more than five logs; beyond five, recentLogs is
      // shorter, as the next test shows.
      EXPECT_EQ(record["recentLogs"].size(), c.logs.size());
      EXPECT_EQ(record["consecutiveDnfCount"], c.dnf);
      // A null pointer has to become a JSON null explicitly, since building a JSON string from a
      // null char pointer is undefined.
      EXPECT_EQ(record["lastFoundDate"], c.last_found ? ordered_json(c.last_found) : ordered_json(nullptr));
      EXPECT_EQ(record["lastLogDate"], c.last_log ? ordered_json(c.last_log) : ordered_json(nullptr));
      EXPECT_EQ(record["hasNeedsMaintenance"], c.needs_maintenance);
    }
  }
}

TEST(CacheReadCommands, SevenLogsGiveFiveNewestWithTiesByHigherId) {
  CacheDbHarness h;
  h.exec("INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC1', 'x', 1, 2)");
  // Ordered by date the ids run 7, 5, 6, then 3 and 2 on the same day, then 4 and 1. The higher id
  // wins the tie, and the last two fall outside the five.
  const char* dates[] = {"2024-01-01", "2024-01-03", "2024-01-03", "2024-01-02",
                         "2024-01-05", "2024-01-04", "2024-01-06"};
  // The ids are written out instead of being left to the database, because the tie rule depends on
  // them. Each finder carries the id of its log, which makes the order readable below.
  for (int i = 0; i < 7; ++i)
    h.exec(
        fmt::format("INSERT INTO cache_logs (id, log_id, gc_code, log_date, log_type, finder, text) "
                    "VALUES ({}, 'L{}', 'GC1', '{}', 'Write note', 'f{}', 't')",
                    i + 1, i + 1, dates[i], i + 1));
  for (const auto& record : {h.ok("get_cache_detail", {{"gcCode", "GC1"}}), h.ok("get_caches")[0]}) {
    // The count covers all the stored logs, not just the five that are shown.
    EXPECT_EQ(record["logCount"], 7);
    std::vector<std::string> finders;
    for (const auto& log : record["recentLogs"]) finders.push_back(log["finder"]);
    EXPECT_THAT(finders, ::testing::ElementsAre("f7", "f5", "f6", "f3", "f2"));
  }
}

TEST(CacheList, OrderIsByteOrderAndCodesMatchExactly) {
  CacheDbHarness h;
  // The child rows include owners without a cache: GC0 sorts before the first cache and GC91
  // between GC9 and gc5. Such rows must be passed over without shifting later rows to the wrong
  // cache.
  h.exec(R"sql(
    INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC9', 'a', 1, 2), ('gc5', 'b', 1, 2), ('GC10', 'c', 1, 2);
    INSERT INTO waypoints (code, parent_gc_code, name, lat, lon) VALUES ('W1', 'GC9', 'w', 1, 2), ('W2', 'gc9', 'w', 1, 2),
      ('W3', 'GC9', 'w', 1, 2), ('W4', 'GC0', 'orphan', 1, 2);
    INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) VALUES
      ('L1', 'gc9', '2024-01-01', 'Found it', 'x', ''), ('L2', 'GC10', '2024-01-01', 'Found it', 'y', '');
    INSERT INTO cache_attributes (gc_code, attribute_id, inc, name) VALUES ('GC91', 1, 1, 'orphan'), ('gc5', 3, 1, 'c');
  )sql");
  auto list = h.ok("get_caches");
  ASSERT_EQ(list.size(), 3u);
  // Bytes decide, not numbers or letters regardless of case: '1' is smaller than '9', so GC10
  // comes before GC9, and upper-case G comes before lower-case g.
  EXPECT_EQ(list[0]["gcCode"], "GC10");
  EXPECT_EQ(list[1]["gcCode"], "GC9");
  EXPECT_EQ(list[2]["gcCode"], "gc5");
  EXPECT_EQ(list[0]["logCount"], 1);
  // W1 and W3 belong to GC9; W2 names "gc9", which is a different code.
  EXPECT_EQ(list[1]["waypointCount"], 2);
  EXPECT_EQ(list[1]["logCount"], 0);
  // GC91 starts with GC9 but is not equal to it, so its attribute must not be counted here.
  EXPECT_EQ(list[1]["attributeCount"], 0);
  EXPECT_EQ(list[2]["attributes"].dump(), R"([{"attributeId":3,"inc":true}])");
}

TEST(CacheList, UnreadableCacheRowIsSkippedAndLogged) {
  CacheDbHarness h;
  // SQLite keeps text that it cannot convert even in a numeric column, so the latitude of GC2 is
  // stored as text and fails when read as a number.
  h.exec(R"sql(
    INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC1', 'a', 1, 2), ('GC2', 'b', 'not a number', 2),
      ('GC3', 'c', 1, 2);
    INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) VALUES
      ('L1', 'GC2', '2024-01-01', 'Found it', 'x', ''), ('L2', 'GC3', '2024-01-02', 'Found it', 'y', '');
  )sql");
  auto list = h.ok("get_caches");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["gcCode"], "GC1");
  EXPECT_EQ(list[1]["gcCode"], "GC3");
  // The log of the skipped GC2 is dated a day earlier. If it slid on to the next cache, the count
  // or the date of GC3 could come out wrong.
  EXPECT_EQ(list[1]["lastFoundDate"], "2024-01-02");
  // The single cache still reports the row's failure.
  auto detail = h.call("get_cache_detail", {{"gcCode", "GC2"}});
  // Asked for by itself, the bad row is an error and not a gap. The index counts from zero, and
  // lat is the tenth key of the record.
  EXPECT_FALSE(detail.ok);
  EXPECT_THAT(
      detail.text,
      ::testing::StartsWith("Cache 'GC2' konnte nicht geladen werden: Invalid column type Text at index: 9"));
}

TEST(CacheList, UnreadableLogRowIsLeftOutOfTheSummary) {
  CacheDbHarness h;
  // X'41' is a blob literal, and SQLite does not turn a blob into text on storing, so reading the
  // finder as text fails for L1.
  h.exec(R"sql(
    INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC1', 'a', 1, 2);
    INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) VALUES
      ('L1', 'GC1', '2024-01-02', 'Found it', X'41', ''), ('L2', 'GC1', '2024-01-01', 'Write note', 'y', '');
  )sql");
  auto list = h.ok("get_caches");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["logCount"], 1);
  // L1 would have been the find. As its row is left out, what remains is a note, which sets no
  // found date.
  EXPECT_EQ(list[0]["lastFoundDate"], nullptr);
  // The single cache's log loader refuses the row.
  auto detail = h.call("get_cache_detail", {{"gcCode", "GC1"}});
  // The same row makes the whole detail command fail, so list and detail deliberately differ here:
  // a gap in one, an error in the other.
  EXPECT_FALSE(detail.ok);
  EXPECT_THAT(detail.text, ::testing::StartsWith("Zeilenfehler: Invalid column type Blob at index: 5"));
}

TEST(CacheList, UnreadableAttributeRowFailsTheList) {
  CacheDbHarness h;
  // The attribute belongs to GC9, which is not among the caches, yet its id is stored as text and
  // still stops the reading. Unlike bad cache and log rows, a bad attribute row is not skipped.
  h.exec(R"sql(
    INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC1', 'a', 1, 2);
    INSERT INTO cache_attributes (gc_code, attribute_id, inc, name) VALUES ('GC9', 'x', 1, 'orphan');
  )sql");
  auto outcome = h.call("get_caches");
  EXPECT_FALSE(outcome.ok);
  EXPECT_THAT(outcome.text,
              ::testing::StartsWith("Attribut-Zeilenfehler: Invalid column type Text at index: 1"));
}

TEST(CacheList, InvalidUtf8TextMakesTheRowUnreadable) {
  CacheDbHarness h;
  // The cast stores the bytes as text without checking them, and FF cannot occur in UTF-8. Passing
  // the name on would make the whole answer invalid JSON, so the row is dropped and GC2 stays.
  h.exec(
      "INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC1', CAST(X'41FF42' AS TEXT), 1, 2),"
      " ('GC2', 'ok', 1, 2)");
  auto list = h.ok("get_caches");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["gcCode"], "GC2");
}

TEST(CacheList, NonFiniteNumbersAreNull) {
  CacheDbHarness h;
  // 9e999 is too large for a double and is read as infinity. JSON has no notation for that, so the
  // field becomes null while the record itself stays in the list.
  h.exec(
      "INSERT INTO caches (gc_code, name, lat, lon, difficulty) VALUES ('GC1', 'a', 9e999, -9e999, 9e999)");
  auto record = h.ok("get_caches")[0];
  EXPECT_EQ(record["lat"], nullptr);
  EXPECT_EQ(record["lon"], nullptr);
  EXPECT_EQ(record["difficulty"], nullptr);
}

TEST(LogOverview, DateCutKeepsMultiByteCharacterWhole) {
  // Byte 10 lies inside "é": the date is kept whole instead of cut mid-character.
  EXPECT_EQ(normalize_log_date("2024-05-0\xC3\xA9xyz"), "2024-05-0\xC3\xA9xyz");
  // An ideographic space in front and a no-break space behind are trimmed too, and then the time
  // is cut off. The literal is in two pieces because the digits of the year would otherwise be
  // read as part of the hex escape.
  EXPECT_EQ(normalize_log_date("\xE3\x80\x80"
                               "2024-05-01T00:00\xC2\xA0"),
            "2024-05-01");
  EXPECT_EQ(normalize_log_date("2024-05-01"), "2024-05-01");
  // Nine bytes, shorter than the cut, so nothing is removed or padded.
  EXPECT_EQ(normalize_log_date("2024-05-1"), "2024-05-1");
}

TEST(JsonWriter, StringsAreEscapedAndUtf8Checked) {
  std::string out;
  // The length 13 is given because the text contains a zero byte, at which a plain C string would
  // end.
  jsonw::append_string(out, std::string("a\"b\\c\n\x01\x1f\t\xC3\xA4\0z", 13));
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\u0001\\u001f\\t\xC3\xA4\\u0000z\"");
  EXPECT_TRUE(jsonw::valid_utf8("plain ascii text that is long enough \xF0\x9F\x98\x80"));
  // In order: a byte that UTF-8 does not use, an overlong form, a surrogate, a value above
  // U+10FFFF and a sequence broken off at the end.
  for (const char* bad : {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "abc\xE2\x82"})
    EXPECT_FALSE(jsonw::valid_utf8(bad)) << bad;
}

// ---- load_full_caches ----

struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(5)};
  std::chrono::milliseconds step{0};  // added after every reading
  // The function holds a pointer to this clock, so the clock has to outlive the reporter using it.
  // A reading returns the current time and then moves on: with a step of 50 ms the first gives 5
  // h, the second 5 h plus 50 ms.
  ProgressClock fn() {
    return [this] {
      auto t = now;
      now += step;
      return t;
    };
  }
};

std::vector<std::string> progress_events(const app::HeadlessApp& app) {
  std::vector<std::string> out;
  for (const auto& event : app.events())
    if (event.name == "transfer-progress") out.push_back(event.payload);
  return out;
}

TEST(FullCaches, LoadsInOrderSkippingMissingCodesWithProgress) {
  CacheDbHarness h;
  h.exec(kSeed);
  FakeClock clock;
  // Time moves far enough between readings that the throttle lets every item through; on a still
  // clock, as in the next test, the ones in between are held back.
  clock.step = std::chrono::milliseconds(50);
  ProgressReporter reporter(h.app, kProgressExport, clock.fn());
  // One code is unknown and one is asked for twice. The unknown one leaves no gap in the result,
  // and the repeated one is loaded again at its own place.
  auto records = load_full_caches(h.app, {"GC2", "GC404", "GC1", "GC2"}, reporter, "GPX");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].cache.gc_code, "GC2");
  EXPECT_EQ(records[1].cache.gc_code, "GC1");
  EXPECT_EQ(records[2].cache.gc_code, "GC2");
  EXPECT_EQ(records[1].attributes.size(), 3u);
  EXPECT_EQ(records[1].attributes[0].name, "Available at all times");
  EXPECT_EQ(records[1].logs.size(), 5u);
  EXPECT_EQ(records[1].logs[0].log_id, "L1");
  EXPECT_EQ(records[1].waypoints.size(), 2u);
  EXPECT_EQ(records[1].cache.consecutive_dnf_count, 2u);
  // The descriptions are filled, as in the single-cache answer; the list would have null here.
  EXPECT_EQ(records[1].cache.short_description, "short");
  std::vector<std::string> expected;
  // One event before the first item and one after each of the four codes, the missing one
  // included, so the bar reaches its total. The doubled braces are fmt's way of writing a single
  // one.
  for (int i = 0; i <= 4; ++i)
    expected.push_back(fmt::format(
        R"({{"kind":"export","stage":"loading","current":{},"total":4,"label":"GPX","fileIndex":null,"fileTotal":null}})",
        i));
  EXPECT_EQ(progress_events(h.app), expected);
}

TEST(FullCaches, ThrottleHoldsBackInBetweenItemsOnAStillClock) {
  CacheDbHarness h;
  h.exec(kSeed);
  FakeClock clock;  // never moves
  ProgressReporter reporter(h.app, kProgressExport, clock.fn());
  auto records = load_full_caches(h.app, {"GC1", "GC404", "GC2"}, reporter, "KML");
  EXPECT_EQ(records.size(), 2u);
  auto events = progress_events(h.app);
  // The first and the last event pass the throttle even when no time has gone by. The last one
  // says 3 of 3, although just two records were found.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_THAT(events[0], ::testing::HasSubstr(R"("current":0,"total":3)"));
  EXPECT_THAT(events[1], ::testing::HasSubstr(R"("current":3,"total":3)"));
}

TEST(FullCaches, WithoutDatabaseEveryCodeIsSkipped) {
  CacheDbHarness h(false);
  FakeClock clock;
  ProgressReporter reporter(h.app, kProgressExport, clock.fn());
  // A missing database is treated like missing codes: an empty result and no exception.
  EXPECT_TRUE(load_full_caches(h.app, {"GC1", "GC2"}, reporter, "x").empty());
  // The start and the end of two items, with nothing in between on a still clock.
  EXPECT_EQ(progress_events(h.app).size(), 2u);
}

TEST(FullCaches, UnreadableLogOfALoadedCacheFailsTheLoading) {
  CacheDbHarness h;
  h.exec(kSeed);
  h.exec(
      "INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) VALUES "
      "('LX', 'GC2', '2024-01-01', 'Found it', 'x', X'00')");
  FakeClock clock;
  ProgressReporter reporter(h.app, kProgressExport, clock.fn());
  // load_cache_detail reads the logs too, so GC2 is skipped there rather than failing later; the skip is
  // written to the error log (here a file of this test's own: another test of the process may have set
  // the log up already), a code not in the database is not.
  trevanto::testing::TempDir log_dir;
  // Has to come before the loading, so that the skip is written to this file, and the directory
  // has to live until the file has been read.
  app::init_error_log(log_dir.path() / "error.log", log_dir.path());
  auto records = load_full_caches(h.app, {"GC1", "GC2", "GC404"}, reporter, "x");
  std::ifstream file(log_dir.path() / "error.log");
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(records.size(), 1u);
  EXPECT_THAT(log, ::testing::HasSubstr("[db.full_caches] Cache GC2 konnte nicht geladen werden: "));
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("GC404")));
  // The blank after the code matches the form of the message, "Cache GC1 konnte", so GC1 must not
  // have been reported as skipped.
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("GC1 ")));
}

}  // namespace
}  // namespace trevanto::db

namespace trevanto::db {
namespace {

// Large lists are read in slices on connections of their own: the answer must not depend on it.
TEST(CacheList, SlicedReadingGivesTheSameAnswer) {
  CacheDbHarness h;
  // 6000 caches, whose codes are padded to five digits so that byte order equals number order. The
  // logs run over i % 6001, which also yields GC00000, a code without a cache. Every cache gets
  // two attributes and every second one a waypoint. Then come the troublemakers: two text
  // latitudes, a log with a blob finder, a log for GC01500a, a lower-case code and a code stored
  // as a blob.
  h.exec(R"sql(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)
    INSERT INTO caches (gc_code, name, lat, lon, personal_note)
      SELECT printf('GC%05d', i), 'Cache ' || i, 48 + i / 10000.0, 11, CASE WHEN i % 7 = 0 THEN 'n' END FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000)
    INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text)
      SELECT 'L' || i, printf('GC%05d', i % 6001), printf('2024-%02d-%02d', 1 + i % 12, 1 + i % 28),
        CASE i % 4 WHEN 0 THEN 'Found it' WHEN 1 THEN 'DNF' WHEN 2 THEN 'Needs Maintenance' ELSE 'Write note' END,
        'f' || i, '' FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000)
    INSERT INTO cache_attributes (gc_code, attribute_id, inc, name)
      SELECT printf('GC%05d', (i + 1) / 2), CASE i % 2 WHEN 0 THEN 42 ELSE i END, i % 3 != 0, 'a' FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
    INSERT INTO waypoints (code, parent_gc_code, name, lat, lon) SELECT 'W' || i, printf('GC%05d', i * 2), 'w', 1, 2 FROM n;
    UPDATE caches SET lat = 'bad' WHERE gc_code IN ('GC00100', 'GC03000');
    INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) VALUES
      ('LB', 'GC01500', '2024-01-01', 'Found it', X'00', ''), ('LO', 'GC01500a', '2024-01-01', 'DNF', 'o', '');
    INSERT INTO caches (gc_code, name, lat, lon) VALUES ('gc00001', 'lower', 1, 2), (X'4743', 'blob code', 1, 2);
  )sql");
  std::string sequential, sliced;
  std::lock_guard lock(h.state().mutex);
  // The last argument 1 asks for a single pass, which serves as the reference for the call below
  // with the default.
  auto one = write_cache_list_json(h.state().record, sequential, 1);
  auto many = write_cache_list_json(h.state().record, sliced);
  // 6000 caches less the two with a bad latitude, plus the lower-case one. The blob code is
  // counted under skipped, so 5999 and 3 make up the 6002 rows.
  EXPECT_EQ(one.written, 5999u);
  EXPECT_EQ(one.skipped, 3u);  // two bad latitudes, one code stored as a blob
  EXPECT_EQ(many.written, one.written);
  EXPECT_EQ(many.skipped, one.skipped);
  EXPECT_EQ(sliced, sequential);
  auto list = nlohmann::json::parse(sliced);
  ASSERT_EQ(list.size(), 5999u);
  EXPECT_EQ(list.back()["gcCode"], "gc00001");
  // GC01500 would stand at index 1499, but GC00100 before it was skipped, so it moves down by one.
  const auto& gc1500 = list[1498];
  ASSERT_EQ(gc1500["gcCode"], "GC01500");
  EXPECT_EQ(gc1500["logCount"], 5);  // the row with the BLOB finder is left out

  // In parts in the column form, read in slices or not: the same records, the first part short.
  for (std::size_t slices : {1, 0}) {
    SCOPED_TRACE(slices);
    std::shared_ptr<testing::CollectedList> list;
    auto stats = write_cache_list_parts(
        h.state().record,
        [&](std::size_t parts) { return list = std::make_shared<testing::CollectedList>(parts); }, slices);
    EXPECT_EQ(stats.written, one.written);
    EXPECT_EQ(stats.skipped, one.skipped);
    ordered_json joined = ordered_json::array();
    auto parts = list->parts();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      auto records = read_cache_list_columns(parts[i]);
      // (a part of codes whose rows are skipped holds fewer)
      EXPECT_LE(records.size(), i == 0 ? kFirstListPartRecords : kListPartRecords);
      EXPECT_GT(records.size(), 0u);
      for (auto& record : records) joined.push_back(std::move(record));
    }
    // Joined in index order, the parts must give the same records as the one long text, in the
    // same order.
    EXPECT_EQ(joined, ordered_json::parse(sequential));
  }
}

TEST(CacheList, InPartsWithoutDatabaseOrCachesIsOneEmptyPart) {
  CacheDbHarness h;
  std::lock_guard lock(h.state().mutex);
  std::shared_ptr<testing::CollectedList> list;
  auto open = [&](std::size_t parts) { return list = std::make_shared<testing::CollectedList>(parts); };
  app::AppRecord closed;
  // One record has an open database with an empty table, the other is a default record with no
  // database. Both must still deliver a part, so that a reader of the list sees its end.
  for (app::AppRecord* record : {&h.state().record, &closed}) {
    write_cache_list_parts(*record, open);
    auto parts = list->parts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(read_cache_list_columns(parts[0]), ordered_json::array());
  }
  // A list that cannot be opened reads nothing.
  EXPECT_THROW(write_cache_list_parts(h.state().record, [](std::size_t) { return nullptr; }), ListNotOpened);
}

// A list whose first part waits at a gate: the reading stands still there while the test looks around.
class GatedList : public testing::CollectedList {
 public:
  using CollectedList::CollectedList;
  void put(std::size_t index, std::string part) noexcept override {
    // The part is stored before the waiting begins, so it is already in the list when the test
    // reaches the gate. Other parts pass without stopping.
    CollectedList::put(index, std::move(part));
    if (index != 0) return;
    std::unique_lock lock(mutex_);
    at_gate_ = true;
    changed_.notify_all();
    // The condition is checked under the lock, so a gate that was opened earlier lets the part
    // through at once.
    changed_.wait(lock, [&] { return open_; });
  }
  void wait_at_gate() {
    std::unique_lock lock(mutex_);
    // at_gate_ stays set, so it does not matter whether the reading or the test arrives first.
    changed_.wait(lock, [&] { return at_gate_; });
  }
  void open_gate() {
    std::lock_guard lock(mutex_);
    open_ = true;
    // Both sides wait on the same condition variable, hence notify_all instead of waking just one.
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool at_gate_ = false;
  bool open_ = false;
};

void seed_sliced_list(CacheDbHarness& h) {
  // One find per cache, and enough rows for the list to be read in slices.
  h.exec(R"sql(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)
    INSERT INTO caches (gc_code, name, lat, lon) SELECT printf('GC%05d', i), 'Cache ' || i, 48, 11 FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)
    INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text)
      SELECT 'L' || i, printf('GC%05d', i), '2024-01-01', 'Found it', 'f', '' FROM n;
  )sql");
}

// The list read on a thread of its own as get_caches reads it, holding the state's lock at the start.
struct ListReading {
  explicit ListReading(CacheDbHarness& h) {
    // Started in the body of the constructor, when all members exist, since the thread uses them
    // at once through this.
    thread = std::thread([this, &h] {
      // The lock is taken on the reading thread and handed to the writer by pointer, which lets
      // the writer give it up early.
      std::unique_lock lock(h.state().mutex);
      try {
        write_cache_list_parts(
            h.state().record,
            [&](std::size_t parts) {
              list = std::make_shared<GatedList>(parts);
              // Passes the list to the test thread while the reading goes on; the plain member
              // list is for use after the join.
              opened.set_value(list);
              return list;
            },
            0, &lock);
      } catch (const ListCancelled&) {
        // Caught ahead of the general handler, so that a cancelled reading is told apart from a
        // failed one.
        cancelled = true;
      } catch (const std::exception& error) {
        failure = error.what();
      }
    });
  }
  ~ListReading() {
    // Destroying a thread that is still joinable would end the process, for example when an
    // assertion leaves the test early.
    if (thread.joinable()) thread.join();
  }
  // First waits until the list has been opened, then until its first part has arrived at the gate.
  void wait_at_gate() { opened_list.get()->wait_at_gate(); }
  ordered_json records() {
    ordered_json joined = ordered_json::array();
    for (const auto& part : list->parts())
      for (auto& record : read_cache_list_columns(part)) joined.push_back(std::move(record));
    return joined;
  }

  std::promise<std::shared_ptr<GatedList>> opened;
  // Shared because the tests call get more than once. It is initialized from the promise and
  // therefore has to be declared after it.
  std::shared_future<std::shared_ptr<GatedList>> opened_list = opened.get_future().share();
  std::shared_ptr<GatedList> list;
  bool cancelled = false;
  std::string failure;
  std::thread thread;
};

// Once the slices hold their snapshots the list no longer holds the lock: other commands run meanwhile,
// and what they change after that moment is not in the list.
TEST(CacheList, ReadingInSlicesLetsOtherCommandsRun) {
  CacheDbHarness h;
  seed_sliced_list(h);
  std::string before;
  {
    std::lock_guard lock(h.state().mutex);
    // The reference is taken before the reading starts, in a block of its own, because the reading
    // thread needs the same mutex.
    write_cache_list_json(h.state().record, before);
  }
  ListReading reading(h);
  reading.wait_at_gate();
  {
    // Trying instead of locking turns a lock that is still held into a failed assertion and not a
    // deadlock, since the reading is parked.
    std::unique_lock lock(h.state().mutex, std::try_to_lock);
    ASSERT_TRUE(lock.owns_lock());
  }
  EXPECT_EQ(h.call("get_table_columns").ok, true);
  {
    std::lock_guard lock(h.state().mutex);
    // Changes at the first and last code, a row removed from the middle and one added at the end:
    // each would show if a slice read the current state instead of its snapshot.
    h.exec(
        "UPDATE caches SET name = 'changed' WHERE gc_code IN ('GC00001', 'GC06000');"
        "DELETE FROM caches WHERE gc_code = 'GC03000';"
        "INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC99999', 'new', 1, 2);");
  }
  reading.opened_list.get()->open_gate();
  // The flags and the list are written by the other thread without a lock, so they may be read
  // after the join and not before.
  reading.thread.join();
  EXPECT_FALSE(reading.cancelled);
  EXPECT_EQ(reading.failure, "");
  EXPECT_EQ(reading.records(), ordered_json::parse(before));
  EXPECT_EQ(h.state().record.readers->running(), 0u);
}

// Whatever closes, switches, renames or deletes the database ends a list still being read first: the
// reading is cancelled (its list closed, the rest lost), the command goes through and nothing stays open.
TEST(CacheList, ClosingTheDatabaseCancelsAListBeingRead) {
  struct Case {
    const char* name;
    // A function and not a value, because the path is known once the harness of the case exists.
    std::function<nlohmann::json(CacheDbHarness&)> args;
  };
  const Case cases[] = {
      {"open_database",
       [](CacheDbHarness& h) {
         return nlohmann::json{{"path", h.db_path + ".other.db"}};
       }},
      {"delete_database",
       [](CacheDbHarness& h) {
         return nlohmann::json{{"path", h.db_path}};
       }},
      {"rename_database",
       [](CacheDbHarness& h) {
         return nlohmann::json{{"path", h.db_path}, {"newName", "renamed"}};
       }},
      {"remove_recent_database",
       [](CacheDbHarness& h) {
         return nlohmann::json{{"path", h.db_path}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CacheDbHarness h;
    seed_sliced_list(h);
    // Switching needs a second database with the schema in place. Its connection goes out of scope
    // before the command runs.
    if (std::string(c.name) == "open_database") {
      sqlite::Connection other = open_connection(std::string_view(h.db_path + ".other.db"));
      init_schema(other.get());
    }
    ListReading reading(h);
    reading.wait_at_gate();
    // On a thread of its own, because the command waits for the reading to end, and that one is
    // still standing at the gate.
    std::thread command([&] {
      auto outcome = h.call(c.name, c.args(h));
      EXPECT_TRUE(outcome.ok) << outcome.text;
    });
    while (h.state().record.readers->cancelled() == 0) std::this_thread::yield();
    // Opened after the cancellation has been registered; earlier, the reading could run to its end
    // and there would be nothing left to cancel.
    reading.opened_list.get()->open_gate();
    command.join();
    reading.thread.join();
    EXPECT_TRUE(reading.cancelled) << reading.failure;
    // A cancelled list is closed, and asking for its parts throws instead of returning the few
    // that were written.
    EXPECT_THROW(reading.list->parts(), std::runtime_error);
    EXPECT_EQ(h.state().record.readers->running(), 0u);
    // After each of the four commands the old path is no longer the active one, whether another
    // took its place or none did.
    EXPECT_NE(h.state().record.active_db_path, std::optional<std::string>(h.db_path));
  }
}

// A failing pass closes the list: the parts not written are lost, the error goes to the caller; read in
// chunks, the other threads stop and nothing stays registered.
TEST(CacheList, InPartsAFailingPassClosesTheList) {
  for (bool sliced : {false, true}) {
    SCOPED_TRACE(sliced);
    CacheDbHarness h;
    if (sliced) seed_sliced_list(h);
    // The code sorts directly behind GC03000, so with the seed the failure lies in the middle of
    // the list. Its attribute id is text, which an attribute row does not survive.
    h.exec(R"sql(
      INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC03000x', 'a', 1, 2);
      INSERT INTO cache_attributes (gc_code, attribute_id, inc, name) VALUES ('GC03000x', 'x', 1, 'a');
    )sql");
    std::lock_guard lock(h.state().mutex);
    std::shared_ptr<testing::CollectedList> list;
    try {
      write_cache_list_parts(h.state().record, [&](std::size_t parts) {
        return list = std::make_shared<testing::CollectedList>(parts);
      });
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), ::testing::HasSubstr("Attribut-Zeilenfehler"));
    }
    // The list had been opened before the pass failed, so closing it is what the next check is
    // about.
    ASSERT_TRUE(list);
    EXPECT_THROW(list->parts(), std::runtime_error);
    EXPECT_EQ(h.state().record.readers->running(), 0u);
  }
}

}  // namespace
}  // namespace trevanto::db

// load_full_caches reads its caches in rounds of many codes: the records must be those of the single-cache
// reads, in the order of the codes, whatever the rounds.
#include "db/full_caches.h"

#include <gtest/gtest.h>

#include "db/cache_db_harness.h"
#include "db/cache_reading.h"

namespace trevanto::db {
namespace {

using testing::CacheDbHarness;

// Everything of a record as text: the detail JSON and every list entry.
std::string record_text(const CacheRecord& cache, const std::vector<CacheAttributeRecord>& attributes,
                        const std::vector<CacheLogRecord>& logs,
                        const std::vector<WaypointRecord>& waypoints) {
  // The expression out += "\n" yields out itself, so each newline is written before the serializer
  // receives that same string. Every part lands in one text, and a single comparison covers the
  // detail and all three lists, their order included.
  std::string out;
  serialize_cache_detail(cache, out);
  for (const auto& a : attributes) serialize_cache_attribute(a, out += "\n");
  for (const auto& l : logs) serialize_cache_log(l, out += "\n");
  for (const auto& w : waypoints) serialize_waypoint(w, out += "\n");
  return out;
}

// Builds the expected text for one code with four separate reads, one per table, and renders it
// with record_text so that both sides of the comparison have the same form.
std::string reference_text(sqlite3* db, const std::string& code) {
  CacheRecord cache = load_cache_detail(db, code);
  return record_text(cache, load_cache_attributes(db, code), load_cache_logs(db, code),
                     load_cache_waypoints(db, code));
}

// n caches: attributes with equal names, logs on equal dates, waypoints under parents in other letter
// cases, caches without anything attached.
std::string many_caches(int n) {
  // Row i belongs to the cache numbered i % n + 1, so each cache gets its rows from several passes
  // over the numbers. The filters leave out remainders divisible by 4, 6 and 5: GC1 has nothing
  // attached, and neither has GC61. Both sizes used below are multiples of five, so all four
  // attributes of GC6 are named Same. With 21000, also a multiple of three, the five logs of a
  // cache share one date, so only a further sort key can order them.
  std::string sql = R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @N@)
INSERT INTO caches (gc_code, name, lat, lon, short_description, long_description, found, found_date)
SELECT 'GC' || i, 'Cache ' || i, 48 + i / 10000.0, 11, 'kurz ' || i, 'lang ' || i, i % 3 = 0,
       CASE WHEN i % 3 = 0 THEN '2024-01-0' || (i % 9 + 1) END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @N@ * 4)
INSERT INTO cache_attributes (gc_code, attribute_id, inc, name)
SELECT 'GC' || (i % @N@ + 1), i / @N@ + (i % 7) * 10, (i / @N@) % 2, CASE WHEN i % 5 = 0 THEN 'Same' ELSE 'A' || (i % 11) END
FROM n WHERE i % @N@ % 4 != 0;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @N@ * 5)
INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text, log_lat)
SELECT 'L' || i, 'GC' || (i % @N@ + 1), '2024-0' || (i % 3 + 1) || '-01', CASE i % 4 WHEN 0 THEN 'Found it'
       WHEN 1 THEN 'Didn''t find it' WHEN 2 THEN 'Write note' ELSE 'Needs Maintenance' END, 'F' || i, 't' || i,
       CASE WHEN i % 2 = 0 THEN 48.5 END
FROM n WHERE i % @N@ % 6 != 0;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @N@ * 2)
INSERT INTO waypoints (code, parent_gc_code, prefix, name, waypoint_type, lat, lon)
SELECT CASE WHEN i % 2 = 0 THEN 'Z' ELSE 'A' END || i, CASE WHEN i % 97 = 0 THEN 'gc' ELSE 'GC' END || (i % @N@ + 1),
       'P', 'W' || i, 'Parking Area', 48, 11
FROM n WHERE i % @N@ % 5 != 0;
)sql";
  // The marker is replaced by digits, which cannot form a new marker, so the loop ends once the
  // last one is gone.
  for (std::string::size_type at; (at = sql.find("@N@")) != std::string::npos;)
    sql.replace(at, 3, std::to_string(n));
  return sql;
}

// Few codes are read round by round on the connection, many in parts side by side: both give the records.
class FullCachesRounds : public ::testing::TestWithParam<int> {};

TEST_P(FullCachesRounds, RecordsAreThoseOfTheSingleCacheReads) {
  const int n = GetParam();
  CacheDbHarness h;
  h.exec(many_caches(n));
  std::vector<std::string> codes;
  // The codes run downwards, against the insertion order, so records returned in table order would
  // fail the comparison.
  for (int i = n; i >= 1; i -= 1) codes.push_back("GC" + std::to_string(i));
  // Missing codes, a letter-case variant and duplicates within one round and across rounds.
  codes.insert(codes.begin() + 10, "GC99999");
  // GC5 exists, yet gc5 must yield no record: codes are matched with their letter case, unlike the
  // parents of waypoints.
  codes.insert(codes.begin() + 20, "gc5");
  // This code already stands at index 11, moved there from 10 by the first insertion, so its
  // second copy follows 19 places later.
  codes.insert(codes.begin() + 30, "GC" + std::to_string(n - 10));
  // This repeats the very first code at the far end of the list.
  codes.push_back("GC" + std::to_string(n));
  codes.push_back("GC1");
  ProgressReporter reporter(h.app, kProgressExport);
  auto records = load_full_caches(h.app, codes, reporter, "x");

  // Dropping just the two unmatched codes keeps order and duplicates, so a repeated code must give
  // a repeated record.
  std::vector<std::string> expected_codes;
  for (const auto& code : codes)
    if (code != "GC99999" && code != "gc5") expected_codes.push_back(code);
  // An assertion, because the loop below uses the index of a record for expected_codes too.
  ASSERT_EQ(records.size(), expected_codes.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    ASSERT_EQ(r.cache.gc_code, expected_codes[i]);
    EXPECT_EQ(record_text(r.cache, r.attributes, r.logs, r.waypoints),
              reference_text(h.db(), r.cache.gc_code))
        << r.cache.gc_code;
  }
}

TEST_P(FullCachesRounds, ProgressCountsEveryCode) {
  const int n = GetParam();
  CacheDbHarness h;
  h.exec(many_caches(n));
  std::vector<std::string> codes;
  for (int i = 1; i <= n; ++i) codes.push_back("GC" + std::to_string(i));
  // Events raised before the load would otherwise be taken for its first report.
  h.app.clear_events();
  ProgressReporter reporter(h.app, kProgressExport);
  EXPECT_EQ(load_full_caches(h.app, codes, reporter, "x").size(), static_cast<std::size_t>(n));
  auto events = h.app.events();
  ASSERT_GE(events.size(), 2u);
  // The commas on both sides pin the numbers: "current":0 must be followed directly by the total,
  // and 2500 cannot match the start of 25000.
  const std::string total = fmt::format(",\"total\":{},", n);
  EXPECT_NE(events.front().payload.find("\"current\":0" + total), std::string::npos);
  EXPECT_NE(events.back().payload.find(fmt::format("\"current\":{}", n) + total), std::string::npos);
  // Equal neighbours are allowed, a step back is not, even when parts are read side by side.
  std::uint64_t last = 0;
  for (const auto& e : events) {
    const auto current = nlohmann::json::parse(e.payload)["current"].get<std::uint64_t>();
    EXPECT_GE(current, last);
    last = current;
  }
}

TEST_P(FullCachesRounds, UnreadableWaypointFailsTheLoading) {
  const int n = GetParam();
  CacheDbHarness h;
  h.exec(many_caches(n));
  // SQLite does not convert a blob for a TEXT column, so the name stays the single byte FF. GC7
  // exists at both sizes and is among the codes asked for.
  h.exec("INSERT INTO waypoints (code, parent_gc_code, name, lat, lon) VALUES ('BAD1', 'GC7', X'FF', 1, 2)");
  ProgressReporter reporter(h.app, kProgressExport);
  try {
    std::vector<std::string> codes;
    for (int i = 1; i <= n; ++i) codes.push_back("GC" + std::to_string(i));
    load_full_caches(h.app, codes, reporter, "x");
    FAIL() << "no error";
  } catch (const Error& e) {
    // The error of the row must reach the caller as an Error, whichever way the caches are read.
    EXPECT_TRUE(std::string(e.text()).starts_with("Zeilenfehler: ")) << e.text();
  }
}

// Every test above runs once per size. The 20000 here merely picks the test name and has no
// influence on how the loader divides its work.
INSTANTIATE_TEST_SUITE_P(Sizes, FullCachesRounds, ::testing::Values(2500, 21000),
                         [](const auto& info) { return info.param < 20000 ? "RoundByRound" : "InParts"; });

}  // namespace
}  // namespace trevanto::db

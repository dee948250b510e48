#include "sqlite/shard_reads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "db/schema.h"
#include "sqlite/sqlite.h"
#include "support/temp_dir.h"

namespace trevanto::db {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct SplitCase {
  std::int64_t first, last;
  std::size_t parts;
  std::vector<std::pair<std::int64_t, std::int64_t>> expected;
};

TEST(SplitRowidRange, CutsIntoContiguousNearlyEqualParts) {
  const std::vector<SplitCase> cases{
      {1, 10, 3, {{1, 4}, {5, 7}, {8, 10}}},
      {1, 8, 8, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}},
      {5, 6, 8, {{5, 5}, {6, 6}}},  // never more parts than rowids
      {7, 7, 4, {{7, 7}}},
      {3, 2, 4, {}},  // empty span
      {1, 100, 0, {}},
      {-5, 4, 2, {{-5, -1}, {0, 4}}},
      {kMax - 1, kMax, 2, {{kMax - 1, kMax - 1}, {kMax, kMax}}},
  };
  for (const SplitCase& c : cases) {
    std::vector<std::pair<std::int64_t, std::int64_t>> got;
    for (const sqlite::RowidRange& r : sqlite::split_rowid_range(c.first, c.last, c.parts))
      got.emplace_back(r.first, r.last);
    EXPECT_EQ(got, c.expected) << c.first << ".." << c.last << " in " << c.parts;
  }
}

TEST(SplitRowidRange, WholeInt64SpanIsCoveredWithoutOverflow) {
  const auto ranges = sqlite::split_rowid_range(kMin, kMax, 8);
  ASSERT_EQ(ranges.size(), 8u);
  EXPECT_EQ(ranges.front().first, kMin);
  EXPECT_EQ(ranges.back().last, kMax);
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    EXPECT_LT(ranges[i - 1].first, ranges[i - 1].last);
    EXPECT_EQ(ranges[i - 1].last + 1, ranges[i].first);
  }
}

class ShardReads : public ::testing::Test {
 protected:
  void SetUp() override {
    connection = open_connection(dir.path() / "rows.db");
    sqlite::execute_script(connection.get(),
                           "CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                           "INSERT INTO t SELECT i, i * 2 FROM n;");
  }
  // Sum of v over each range, read through the shard connections.
  std::vector<std::int64_t> sums(const std::vector<sqlite::RowidRange>& ranges, bool* ran) {
    std::vector<std::int64_t> out(ranges.size(), -1);
    *ran = sqlite::run_shard_reads(
        connection.get(), ranges, [&](sqlite3* reader, const sqlite::RowidRange& range, std::size_t index) {
          sqlite::Statement sum(reader, "SELECT total(v) FROM t WHERE id BETWEEN ?1 AND ?2");
          sum.bind(1, range.first).bind(2, range.last);
          sum.step();
          out[index] = static_cast<std::int64_t>(sum.column_double(0));
        });
    return out;
  }
  testing::TempDir dir;
  sqlite::Connection connection;
};

TEST_F(ShardReads, EachRangeIsReadOnItsOwnConnection) {
  bool ran = false;
  const auto got = sums(sqlite::split_rowid_range(1, 1000, 4), &ran);
  ASSERT_TRUE(ran);
  // v = 2 * id: the sum over a..b is (a + b) * (b - a + 1).
  EXPECT_EQ(got, (std::vector<std::int64_t>{251 * 250, 751 * 250, 1251 * 250, 1751 * 250}));
}

TEST_F(ShardReads, ReaderConnectionsCannotWrite) {
  std::atomic<int> refused = 0;
  ASSERT_TRUE(sqlite::run_shard_reads(connection.get(), sqlite::split_rowid_range(1, 2, 2),
                                      [&](sqlite3* reader, const sqlite::RowidRange&, std::size_t) {
                                        if (sqlite3_exec(reader, "DELETE FROM t", nullptr, nullptr,
                                                         nullptr) == SQLITE_READONLY)
                                          ++refused;
                                      }));
  EXPECT_EQ(refused.load(), 2);
  sqlite::Statement count(connection.get(), "SELECT count(*) FROM t");
  count.step();
  EXPECT_EQ(count.column_int64(0), 1000);
}

TEST_F(ShardReads, RunsNothingWhileTheConnectionHasATransactionOpen) {
  // The readers would not see the uncommitted row.
  sqlite::execute_script(connection.get(), "BEGIN; INSERT INTO t VALUES (5000, 1);");
  bool ran = true;
  const auto got = sums(sqlite::split_rowid_range(1, 5000, 2), &ran);
  EXPECT_FALSE(ran);
  EXPECT_EQ(got, (std::vector<std::int64_t>{-1, -1}));
  sqlite::execute_script(connection.get(), "ROLLBACK;");
}

TEST_F(ShardReads, RunsNothingForAnInMemoryDatabase) {
  sqlite::Connection memory = open_connection(":memory:");
  int calls = 0;
  EXPECT_FALSE(sqlite::run_shard_reads(memory.get(), sqlite::split_rowid_range(1, 10, 2),
                                       [&](sqlite3*, const sqlite::RowidRange&, std::size_t) { ++calls; }));
  EXPECT_EQ(calls, 0);
}

TEST_F(ShardReads, FirstFailureInRangeOrderIsRethrownAfterAllEnded) {
  std::atomic<int> finished = 0;
  try {
    sqlite::run_shard_reads(connection.get(), sqlite::split_rowid_range(1, 4, 4),
                            [&](sqlite3*, const sqlite::RowidRange& range, std::size_t) {
                              ++finished;
                              if (range.first >= 2)
                                throw std::runtime_error("part " + std::to_string(range.first));
                            });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "part 2");
  }
  EXPECT_EQ(finished.load(), 4);
}

TEST_F(ShardReads, FailureAlongsideWinsAndThreadsAreJoined) {
  std::atomic<int> finished = 0;
  EXPECT_THROW(sqlite::run_shard_reads(
                   connection.get(), sqlite::split_rowid_range(1, 4, 2),
                   [&](sqlite3*, const sqlite::RowidRange&, std::size_t) {
                     ++finished;
                     throw std::logic_error("part");
                   },
                   [] { throw std::invalid_argument("alongside"); }),
               std::invalid_argument);
  EXPECT_EQ(finished.load(), 2);
}

TEST(ShardCount, SmallSpansStayOnOneConnection) {
  EXPECT_EQ(sqlite::shard_count_for(0), 1u);
  EXPECT_EQ(sqlite::shard_count_for(19999), 1u);
  EXPECT_GE(sqlite::shard_count_for(100000), 1u);
  EXPECT_LE(sqlite::shard_count_for(100000), 8u);
}

TEST(ShardRanges, SpansBeyondInt64AreCutWithoutOverflow) {
  EXPECT_TRUE(sqlite::shard_ranges(5, 4).empty());
  EXPECT_EQ(sqlite::shard_ranges(1, 19999).size(), 1u);
  const auto wide = sqlite::shard_ranges(kMin, kMax);
  ASSERT_EQ(wide.size(), sqlite::shard_count_for(UINT64_MAX));
  EXPECT_EQ(wide.front().first, kMin);
  EXPECT_EQ(wide.back().last, kMax);
  const auto negative = sqlite::shard_ranges(-100000, 100000);
  EXPECT_EQ(negative.size(), sqlite::shard_count_for(200001));
  EXPECT_EQ(negative.back().last, 100000);
}

}  // namespace
}  // namespace trevanto::db

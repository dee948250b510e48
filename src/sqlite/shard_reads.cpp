#include "sqlite/shard_reads.h"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>

#include "sqlite/connection.h"

namespace trevanto::sqlite {

std::vector<RowidRange> split_rowid_range(std::int64_t first, std::int64_t last, std::size_t parts) {
  std::vector<RowidRange> ranges;
  if (last < first || parts == 0) return ranges;
  // The span can exceed int64 (first very negative, last very positive): work in unsigned.
  const std::uint64_t span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first) + 1;
  const std::uint64_t count = span == 0 ? parts : std::min<std::uint64_t>(parts, span);
  const std::uint64_t width = span == 0 ? (UINT64_MAX / count) : span / count;
  const std::uint64_t extra = span == 0 ? 0 : span % count;
  std::uint64_t start = static_cast<std::uint64_t>(first);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t size = width + (i < extra ? 1 : 0);
    const std::uint64_t end = i + 1 == count ? static_cast<std::uint64_t>(last) : start + size - 1;
    ranges.push_back({static_cast<std::int64_t>(start), static_cast<std::int64_t>(end)});
    start = end + 1;
  }
  return ranges;
}

std::size_t shard_count_for(std::uint64_t rows) {
  if (rows < 20000) return 1;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(cores, 1, 8);
}

std::vector<RowidRange> shard_ranges(std::int64_t first, std::int64_t last) {
  if (last < first) return {};
  // Unsigned, as the span can exceed int64; the whole int64 span wraps to 0 and counts as the largest.
  const std::uint64_t span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first) + 1;
  return split_rowid_range(first, last, shard_count_for(span == 0 ? UINT64_MAX : span));
}

namespace {

Connection open_reader(const char* path) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path, &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection connection(handle);
  if (rc != SQLITE_OK) return {};
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_busy_timeout(handle, 5000);
  return connection;
}

}  // namespace

bool run_shard_reads(sqlite3* db, const std::vector<RowidRange>& ranges, const ShardWork& work,
                     const std::function<void()>& alongside) {
  if (!db || ranges.empty() || !sqlite3_get_autocommit(db)) return false;
  const char* path = sqlite3_db_filename(db, "main");
  if (!path || !*path) return false;
  std::vector<Connection> connections;
  connections.reserve(ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    connections.push_back(open_reader(path));
    if (!connections.back()) return false;
  }
  std::vector<std::exception_ptr> failures(ranges.size());
  std::exception_ptr own_failure;
  std::vector<std::thread> threads;
  threads.reserve(ranges.size());
  try {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      threads.emplace_back([&, i] {
        try {
          work(connections[i].get(), ranges[i], i);
        } catch (...) {
          failures[i] = std::current_exception();
        }
      });
    }
    if (alongside) alongside();
  } catch (...) {
    own_failure = std::current_exception();
  }
  for (std::thread& thread : threads) thread.join();
  if (own_failure) std::rethrow_exception(own_failure);
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return true;
}

}  // namespace trevanto::sqlite

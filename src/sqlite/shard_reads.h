// Parallel reads of one database file: a rowid range cut into parts, each part read on a read-only
// connection and a thread of its own. Only committed data is seen, so callers use it when the connection
// they stand in for has no transaction open.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace trevanto::sqlite {

// Inclusive rowid bounds.
struct RowidRange {
  std::int64_t first = 0;
  std::int64_t last = -1;
};

// Cuts first..last into at most `parts` contiguous ranges of nearly equal width, in ascending order.
// An empty span (last < first) gives no range.
std::vector<RowidRange> split_rowid_range(std::int64_t first, std::int64_t last, std::size_t parts);

// How many parts are worth it for a span of `rows` rowids on this machine: 1 below 20,000 rows, else up to
// one per core, at most 8.
std::size_t shard_count_for(std::uint64_t rows);

// first..last cut into as many parts as shard_count_for its span gives.
std::vector<RowidRange> shard_ranges(std::int64_t first, std::int64_t last);

using ShardWork = std::function<void(sqlite3* connection, const RowidRange& range, std::size_t index)>;

// Runs `work` for every range at once, each on a thread with its own read-only connection to the main
// database file of `db`, and meanwhile `alongside` (if given) on the calling thread, which may use `db`.
// Answers false, having run nothing, when `db` has no file, has a transaction open (its uncommitted changes
// would not be seen) or a connection cannot be opened. Once every thread has ended, the first exception is
// rethrown: that of `alongside`, else the first in range order.
bool run_shard_reads(sqlite3* db, const std::vector<RowidRange>& ranges, const ShardWork& work,
                     const std::function<void()>& alongside = {});

}  // namespace trevanto::sqlite

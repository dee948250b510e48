// Upkeep of the description full-text index: the schema's triggers queue every cache whose description is
// new or changed; the flush moves queued caches into cache_desc_fts as lower-case plain text, in batches.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanto::app {
struct AppRecord;
}
namespace trevanto::db {
class ProgressReporter;
}

namespace trevanto::search {

inline constexpr std::int64_t kDescriptionIndexBatch = 2000;
inline constexpr std::string_view kIndexingStage = "indexing";

// Where a flush reports its "indexing" stage, and under which label.
struct IndexProgress {
  db::ProgressReporter& reporter;
  std::string label;
};

// Indexes every queued cache, read in batches, and answers how many index rows were written. With
// `own_transaction` the flush runs in one transaction of its own (no transaction may be open) and a failure
// leaves the queue as it was; without, everything happens inside the caller's open transaction, which is
// never begun, ended or rolled back here. Throws trevanto::Error.
std::uint64_t flush_description_index(sqlite3* db, bool own_transaction,
                                      const IndexProgress* progress = nullptr);

// The flush on the active database in a transaction of its own; 0 without a database or a queue. The
// caller holds the AppState mutex.
std::uint64_t refresh_description_index(app::AppRecord& record, const IndexProgress* progress = nullptr);

// The number of queued caches of the active database; 0 without one. Throws trevanto::Error.
std::uint64_t pending_search_index_count(app::AppRecord& record);

// The shared error texts of the index upkeep and of transactions ({} = the database's message).
std::string map_search_index_read_error(std::string_view message);
std::string map_search_index_row_error(std::string_view message);
std::string map_search_index_save_error(std::string_view message);
std::string map_transaction_begin_error(std::string_view message);
std::string map_transaction_commit_error(std::string_view message);

}  // namespace trevanto::search

#include "search/description_index.h"

#include "app/app_state.h"
#include "db/progress.h"
#include "search/html_to_plain_text.h"
#include "search/sql_statement.h"
#include "search/unicode_text.h"
#include "util/error.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace trevanto::search {

std::string map_search_index_read_error(std::string_view message) {
  return fmt::format("Suchindex konnte nicht gelesen werden: {}", message);
}
std::string map_search_index_row_error(std::string_view message) {
  return fmt::format("Suchindex-Zeilenfehler: {}", message);
}
std::string map_search_index_save_error(std::string_view message) {
  return fmt::format("Suchindex konnte nicht gespeichert werden: {}", message);
}
std::string map_transaction_begin_error(std::string_view message) {
  return fmt::format("Transaktion konnte nicht gestartet werden: {}", message);
}
std::string map_transaction_commit_error(std::string_view message) {
  return fmt::format("Transaktion konnte nicht abgeschlossen werden: {}", message);
}

namespace {

constexpr const char* kBatchQuery =
    "SELECT p.cache_id, c.short_description, c.long_description FROM cache_desc_pending p "
    "JOIN caches c ON c.id = p.cache_id ORDER BY p.cache_id LIMIT ?1";
constexpr const char* kInsertIndexRow =
    "INSERT OR REPLACE INTO cache_desc_fts (rowid, short_plain, long_plain) VALUES (?1, ?2, ?3)";
constexpr const char* kDeleteQueueRow = "DELETE FROM cache_desc_pending WHERE cache_id = ?1";
// Only ids whose cache is gone: another connection may have queued new caches meanwhile.
constexpr const char* kDeleteOrphans = "DELETE FROM cache_desc_pending WHERE cache_id NOT IN (SELECT id FROM caches)";

struct PendingDescriptionRow {
  std::int64_t cache_id = 0;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
};

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

std::string column_type_error(const Statement& statement, int column) {
  return fmt::format("Invalid column type {} at index: {}, name: {}", storage_class_name(statement.column_type(column)),
                     column, sqlite3_column_name(statement.get(), column));
}

// Column 0 as an integer, columns 1 and 2 as optional UTF-8 text; throws the row error otherwise.
PendingDescriptionRow read_pending_description_row(const Statement& statement) {
  PendingDescriptionRow row;
  if (statement.column_type(0) != SQLITE_INTEGER) throw Error(map_search_index_row_error(column_type_error(statement, 0)));
  row.cache_id = statement.column_int64(0);
  auto text_column = [&](int column) -> std::optional<std::string> {
    int type = statement.column_type(column);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_TEXT) throw Error(map_search_index_row_error(column_type_error(statement, column)));
    std::string_view text = statement.column_view(column);
    if (!is_valid_utf8(text))
      throw Error(map_search_index_row_error(
          fmt::format("invalid UTF-8 at index: {}, name: {}", column, sqlite3_column_name(statement.get(), column))));
    return std::string(text);
  };
  row.short_description = text_column(1);
  row.long_description = text_column(2);
  return row;
}

std::uint64_t count_queue(sqlite3* db) {
  Statement count;
  if (auto error = count.prepare(db, "SELECT COUNT(*) FROM cache_desc_pending"))
    fail("Suchindex-Status konnte nicht ermittelt werden: {}", *error);
  if (count.step() != SQLITE_ROW) fail("Suchindex-Status konnte nicht ermittelt werden: {}", count.message());
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, count.column_int64(0)));
}

// The statements a flush reuses over its batches.
struct FlushStatements {
  Statement batch;
  Statement insert;
  Statement dequeue;
};

std::vector<PendingDescriptionRow> read_batch(sqlite3* db, FlushStatements& statements) {
  Statement& batch = statements.batch;
  if (!batch.get()) {
    if (auto error = batch.prepare(db, kBatchQuery, true)) throw Error(map_search_index_read_error(*error));
  }
  batch.reset();
  if (!batch.bind_int64(1, kDescriptionIndexBatch)) throw Error(map_search_index_read_error(batch.message()));
  std::vector<PendingDescriptionRow> rows;
  rows.reserve(static_cast<std::size_t>(kDescriptionIndexBatch));
  for (;;) {
    int rc = batch.step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      std::string message = batch.message();
      batch.reset();
      throw Error(rows.empty() ? map_search_index_read_error(message) : map_search_index_row_error(message));
    }
    try {
      rows.push_back(read_pending_description_row(batch));
    } catch (...) {
      batch.reset();
      throw;
    }
  }
  batch.reset();
  return rows;
}

void write_batch(sqlite3* db, FlushStatements& statements, const std::vector<PendingDescriptionRow>& rows) {
  if (!statements.insert.get()) {
    if (auto error = statements.insert.prepare(db, kInsertIndexRow, true)) throw Error(*error);
  }
  if (!statements.dequeue.get()) {
    if (auto error = statements.dequeue.prepare(db, kDeleteQueueRow, true)) throw Error(*error);
  }
  Statement& insert = statements.insert;
  Statement& dequeue = statements.dequeue;
  for (const PendingDescriptionRow& row : rows) {
    const std::string short_plain = html_to_plain_text(row.short_description.value_or(""));
    const std::string long_plain = html_to_plain_text(row.long_description.value_or(""));
    insert.reset();
    if (!insert.bind_int64(1, row.cache_id) || !insert.bind_text(2, short_plain) || !insert.bind_text(3, long_plain) ||
        insert.step() != SQLITE_DONE) {
      std::string message = insert.message();
      insert.reset();
      throw Error(map_search_index_save_error(message));
    }
    insert.reset();
    dequeue.reset();
    if (!dequeue.bind_int64(1, row.cache_id) || dequeue.step() != SQLITE_DONE) {
      std::string message = dequeue.message();
      dequeue.reset();
      throw Error(message);
    }
    dequeue.reset();
  }
}

// Rolls the batch back on every exit but a successful commit.
class BatchTransaction {
 public:
  explicit BatchTransaction(sqlite3* db) : db_(db) {
    if (auto error = exec_sql(db_, "BEGIN DEFERRED")) throw Error(map_transaction_begin_error(*error));
  }
  ~BatchTransaction() {
    if (!committed_) rollback_if_open(db_);
  }
  BatchTransaction(const BatchTransaction&) = delete;
  BatchTransaction& operator=(const BatchTransaction&) = delete;

  void commit() {
    if (auto error = exec_sql(db_, "COMMIT")) throw Error(map_search_index_save_error(*error));
    committed_ = true;
  }

 private:
  sqlite3* db_;
  bool committed_ = false;
};

void report(const IndexProgress* progress, std::uint64_t current, std::uint64_t total) {
  if (progress) db::emit_transfer_progress(progress->reporter, kIndexingStage, current, total, progress->label);
}

}  // namespace

std::uint64_t flush_description_index(sqlite3* db, bool own_transaction, const IndexProgress* progress) {
  const std::uint64_t queued = count_queue(db);
  if (queued < 1) return 0;
  std::uint64_t total = 0;
  report(progress, 0, queued);
  FlushStatements statements;
  for (;;) {
    std::vector<PendingDescriptionRow> rows = read_batch(db, statements);
    if (rows.empty()) {
      // What is left in the queue names caches that no longer exist.
      exec_sql(db, kDeleteOrphans);
      return total;
    }
    if (own_transaction) {
      BatchTransaction transaction(db);
      write_batch(db, statements, rows);
      transaction.commit();
    } else {
      write_batch(db, statements, rows);
    }
    total += rows.size();
    report(progress, std::min(total, queued), queued);
  }
}

std::uint64_t pending_search_index_count(app::AppRecord& record) {
  if (!record.connection || !*record.connection) return 0;
  return count_queue(record.connection->get());
}

std::uint64_t refresh_description_index(app::AppRecord& record, const IndexProgress* progress) {
  if (pending_search_index_count(record) == 0) return 0;
  return flush_description_index(record.connection->get(), true, progress);
}

}  // namespace trevanto::search

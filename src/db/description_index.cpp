/*
 * Moves cache descriptions waiting in the queue table cache_desc_pending into the full-text table
 * cache_desc_fts, as plain text converted from HTML. flush_description_index loops: read_batch
 * joins queue ids with their caches, convert_batch strips the markup on up to four threads, and
 * write_batch stores the index rows and removes their ids from the queue. That removal is what
 * advances the loop, since the same query then yields the next ids, until no queued cache is left.
 * SQLite failures surface as errors with German prefixes. refresh_description_index runs the flush
 * in a transaction of its own for a record's open connection.
 */
#include "db/description_index.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "db/html_to_plain_text.h"
#include "db/progress.h"
#include "sqlite/cache_size.h"
#include "sqlite/sql_rows.h"
#include "sqlite/sqlite.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::search {

namespace {

// The prefixes end in a colon and a blank because the message is appended directly: "disk I/O
// error" under the read prefix becomes "Suchindex konnte nicht gelesen werden: disk I/O error".
constexpr std::string_view kReadError = "Suchindex konnte nicht gelesen werden: ";
constexpr std::string_view kRowError = "Suchindex-Zeilenfehler: ";
constexpr std::string_view kSaveError = "Suchindex konnte nicht gespeichert werden: ";
constexpr std::string_view kBeginError = "Transaktion konnte nicht gestartet werden: ";
constexpr std::string_view kCommitError = "Transaktion konnte nicht abgeschlossen werden: ";
constexpr std::string_view kCountError = "Suchindex-Status konnte nicht ermittelt werden: ";

}  // namespace

std::string map_search_index_read_error(std::string_view message) {
  return fmt::format("{}{}", kReadError, message);
}
std::string map_search_index_row_error(std::string_view message) {
  return fmt::format("{}{}", kRowError, message);
}
std::string map_search_index_save_error(std::string_view message) {
  return fmt::format("{}{}", kSaveError, message);
}
std::string map_transaction_begin_error(std::string_view message) {
  return fmt::format("{}{}", kBeginError, message);
}
std::string map_transaction_commit_error(std::string_view message) {
  return fmt::format("{}{}", kCommitError, message);
}

namespace {

// The join skips queue ids whose cache is gone, so they never come up as rows to index. No offset
// is needed between batches, because write_batch deletes the ids it has handled.
constexpr const char* kBatchQuery =
    "SELECT p.cache_id, c.short_description, c.long_description FROM cache_desc_pending p "
    "JOIN caches c ON c.id = p.cache_id ORDER BY p.cache_id LIMIT ?1";
// The rowid is the cache id, so indexing a cache again replaces its earlier row instead of adding
// a second one.
constexpr const char* kInsertIndexRow =
    "INSERT OR REPLACE INTO cache_desc_fts (rowid, short_plain, long_plain) VALUES (?1, ?2, ?3)";
constexpr const char* kDeleteQueueRow = "DELETE FROM cache_desc_pending WHERE cache_id = ?1";
// Only ids whose cache is gone: another connection may have queued new caches meanwhile.
constexpr const char* kDeleteOrphans =
    "DELETE FROM cache_desc_pending WHERE cache_id NOT IN (SELECT id FROM caches)";

// 33,554,432. tune_index compares this and the next value with the stored configuration and writes
// only what differs.
constexpr std::int64_t kIndexHashSize = 32 * 1024 * 1024;
constexpr std::int64_t kIndexAutomerge = 8;

// One queue entry with its cache's descriptions still as HTML; an empty optional stands for SQL
// NULL.
struct PendingDescriptionRow {
  std::int64_t cache_id = 0;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
};

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

// Builds the row text from the cause and the column, for example "Invalid column type Blob at
// index: 1, name: " followed by the column name SQLite reports.
[[noreturn]] void row_error(const sqlite::Statement& row, int column, std::string_view what) {
  throw Error(map_search_index_row_error(
      fmt::format("{} at index: {}, name: {}", what, column, sqlite3_column_name(row.get(), column))));
}

// Column 0 as an integer, columns 1 and 2 as optional UTF-8 text; throws the row error otherwise.
PendingDescriptionRow read_pending_description_row(const sqlite::Statement& row) {
  PendingDescriptionRow out;
  // SQLite can hold a value of another type than the column declares, and reading it as an integer
  // would silently convert it, so the type is checked before the value is read.
  if (row.column_type(0) != SQLITE_INTEGER)
    row_error(row, 0, fmt::format("Invalid column type {}", storage_class_name(row.column_type(0))));
  out.cache_id = row.column_int64(0);
  auto text_column = [&](int column) -> std::optional<std::string> {
    const int type = row.column_type(column);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_TEXT)
      row_error(row, column, fmt::format("Invalid column type {}", storage_class_name(type)));
    std::string_view text = sqlite::column_view(row, column);
    if (!util::is_valid_utf8(text)) row_error(row, column, "Invalid UTF-8");
    // Copied because SQLite's text buffer is valid only until the statement is stepped or reset.
    return std::string(text);
  };
  out.short_description = text_column(1);
  out.long_description = text_column(2);
  return out;
}

// Counts orphaned ids too, so the result can be higher than the number of rows a flush indexes.
std::uint64_t count_queue(sqlite3* db) {
  return sqlite::or_fail(kCountError, [&] {
    sqlite::Statement count(db, "SELECT COUNT(*) FROM cache_desc_pending");
    if (!count.step()) throw sqlite::DbError(SQLITE_DONE, "Query returned no rows");
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, count.column_int64(0)));
  });
}

// The statements a flush prepares once and reuses over its batches.
struct FlushStatements {
  sqlite::Statement batch;
  sqlite::Statement insert;
  sqlite::Statement dequeue;
};

std::vector<PendingDescriptionRow> read_batch(sqlite3* db, FlushStatements& statements) {
  sqlite::Statement& batch = statements.batch;
  sqlite::or_fail(kReadError, [&] {
    // Prepared on the first batch only and reused afterwards; a failure to prepare therefore
    // carries the read prefix as well.
    if (!batch) batch = sqlite::Statement(db, kBatchQuery);
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    batch.reset();
    batch.bind(1, kDescriptionIndexBatch);
  });
  std::vector<PendingDescriptionRow> rows;
  rows.reserve(static_cast<std::size_t>(kDescriptionIndexBatch));
  try {
    for (;;) {
      // A failure before the first row counts as a failed read, a later one as a row error.
      bool more = sqlite::or_fail(rows.empty() ? kReadError : kRowError, [&] { return batch.step(); });
      if (!more) break;
      rows.push_back(read_pending_description_row(batch));
    }
  } catch (...) {
    batch.reset();
    throw;
  }
  // Ends the read before write_batch changes the queue table this query runs over.
  batch.reset();
  return rows;
}

struct PlainTexts {
  std::string short_plain;
  std::string long_plain;
};

// The rows' plain texts, converted on a few threads: the conversion is about a fifth of a flush and
// independent per row, while the index itself can only be written from this thread.
std::vector<PlainTexts> convert_batch(const std::vector<PendingDescriptionRow>& rows) {
  std::vector<PlainTexts> texts(rows.size());
  auto convert = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      texts[i].short_plain = html_to_plain_text(rows[i].short_description.value_or(""));
      texts[i].long_plain = html_to_plain_text(rows[i].long_description.value_or(""));
    }
  };
  constexpr std::size_t kRowsPerThread = 128;
  // hardware_concurrency may return 0 when the count is unknown, which is taken as 1.
  const std::size_t wanted = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 4);
  // Rounded up, so 128 rows stay on the calling thread and 129 rows use two. With 300 rows and at
  // least three hardware threads, three threads take 100 rows each.
  const std::size_t threads = std::min(wanted, (rows.size() + kRowsPerThread - 1) / kRowsPerThread);
  if (threads <= 1) {
    convert(0, rows.size());
    return texts;
  }
  // Rounded up so that no row is left over; the last share may be shorter. 129 rows on two threads
  // give a share of 65: rows 0 to 64 and 65 to 128.
  const std::size_t share = (rows.size() + threads - 1) / threads;
  std::vector<std::exception_ptr> errors(threads);
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  auto run_share = [&](std::size_t index) {
    try {
      convert(index * share, std::min(rows.size(), (index + 1) * share));
    } catch (...) {
      // An exception leaving a thread's function would end the program, so it is kept here and
      // rethrown on the calling thread after the joins.
      errors[index] = std::current_exception();
    }
  };
  try {
    for (std::size_t index = 1; index < threads; ++index) workers.emplace_back(run_share, index);
  } catch (...) {
    // If a thread cannot be started, those already running must be joined first: destroying a
    // joinable std::thread ends the program, and they still use the local vectors.
    for (std::thread& worker : workers) worker.join();
    throw;
  }
  // The calling thread does share 0 itself. Its exceptions are caught too, so the joins below are
  // always reached.
  run_share(0);
  for (std::thread& worker : workers) worker.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
  return texts;
}

void write_batch(sqlite3* db, FlushStatements& statements, const std::vector<PendingDescriptionRow>& rows) {
  // A failure to prepare either statement is answered with the database's message alone.
  sqlite::or_fail("", [&] {
    if (!statements.insert) statements.insert = sqlite::Statement(db, kInsertIndexRow);
    if (!statements.dequeue) statements.dequeue = sqlite::Statement(db, kDeleteQueueRow);
  });
  sqlite::Statement& insert = statements.insert;
  sqlite::Statement& dequeue = statements.dequeue;
  // The whole batch is converted before its first write, so a failed conversion leaves none of
  // this batch's rows written.
  const std::vector<PlainTexts> texts = convert_batch(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PendingDescriptionRow& row = rows[i];
    sqlite::or_fail(kSaveError, [&] {
      insert.reset();
      insert.bind(1, row.cache_id).bind(2, texts[i].short_plain).bind(3, texts[i].long_plain);
      insert.run();
      insert.reset();
    });
    // The id leaves the queue only after its index row was stored; if the insert throws, this step
    // is not reached.
    sqlite::or_fail("", [&] {
      dequeue.reset();
      dequeue.bind(1, row.cache_id);
      dequeue.run();
      dequeue.reset();
    });
  }
}

// FTS5 settings for bulk indexing, stored in the index's own config table: a larger pending-data buffer
// (one batch of trigrams fits) and fewer, larger merges. Values other versions do not know are ignored
// by them. A failure only costs speed.
void tune_index(sqlite3* db) {
  try {
    sqlite::Statement current(db, "SELECT v FROM cache_desc_fts_config WHERE k = ?1");
    auto value_of = [&](const char* key) -> std::optional<std::int64_t> {
      current.reset();
      current.bind(1, key);
      if (!current.step() || current.column_type(0) != SQLITE_INTEGER) return std::nullopt;
      return current.column_int64(0);
    };
    // A missing or non-integer setting yields an empty optional, which equals no number, so the
    // value is then written.
    const bool hash_ok = value_of("hashsize") == kIndexHashSize;
    const bool merge_ok = value_of("automerge") == kIndexAutomerge;
    // Closes the read on the configuration table before the statements below write to it.
    current.reset();
    if (!hash_ok)
      sqlite::execute_script(
          db, fmt::format("INSERT INTO cache_desc_fts(cache_desc_fts, rank) VALUES('hashsize', {})",
                          kIndexHashSize)
                  .c_str());
    if (!merge_ok)
      sqlite::execute_script(
          db, fmt::format("INSERT INTO cache_desc_fts(cache_desc_fts, rank) VALUES('automerge', {})",
                          kIndexAutomerge)
                  .c_str());
  } catch (const sqlite::DbError&) {
  }
}

void report(const IndexProgress* progress, std::uint64_t current, std::uint64_t total) {
  if (progress)
    db::emit_transfer_progress(progress->reporter, kIndexingStage, current, total, progress->label);
}

}  // namespace

// Returns the number of rows indexed, without the orphans it deletes: ten queued ids of which two
// have no cache give 8. With own_transaction false, neither BEGIN nor COMMIT is issued here, and
// the writes belong to whatever transaction the caller has open.
std::uint64_t flush_description_index(sqlite3* db, bool own_transaction, const IndexProgress* progress) {
  const std::uint64_t queued = count_queue(db);
  if (queued < 1) return 0;
  std::uint64_t total = 0;
  report(progress, 0, queued);
  // In a transaction of its own the whole flush commits once, with a page cache that holds what it
  // writes: committing batch by batch wrote the index's merged segments to the WAL again and again.
  std::optional<sqlite::ScopedCacheSize> cache;
  // The declaration order matters: on leaving the function the statements are destroyed first,
  // then the transaction, then the cache size object.
  std::optional<sqlite::Transaction> transaction;
  if (own_transaction) {
    cache.emplace(db);
    // IMMEDIATE takes the write lock at the start, so a competing writer makes the flush fail here
    // and not midway through the batches.
    sqlite::or_fail(kBeginError, [&] { transaction.emplace(db, "BEGIN IMMEDIATE"); });
  }
  tune_index(db);
  FlushStatements statements;
  try {
    for (;;) {
      std::vector<PendingDescriptionRow> rows = read_batch(db, statements);
      if (rows.empty()) break;
      write_batch(db, statements, rows);
      total += rows.size();
      // Capped because ids queued after the count can push the total above it; the reported
      // progress never exceeds its end value.
      report(progress, std::min(total, queued), queued);
    }
    // What is left in the queue names caches that no longer exist; a failure here is retried next time.
    try {
      sqlite::execute_script(db, kDeleteOrphans);
    } catch (const sqlite::DbError&) {
    }
  } catch (...) {
    // Statements reset, so that the rollback cannot be refused as busy.
    for (sqlite::Statement* statement : {&statements.batch, &statements.insert, &statements.dequeue})
      if (*statement) statement->reset();
    throw;
  }
  if (transaction) {
    // Finalizes the three prepared statements before the commit, so none of them is still active.
    statements = {};
    sqlite::or_fail(kSaveError, [&] { transaction->commit(); });
  }
  return total;
}

// Returns 0 without an open connection, just as for an empty queue.
std::uint64_t pending_search_index_count(app::AppRecord& record) {
  if (!record.connection || !*record.connection) return 0;
  return count_queue(record.connection->get());
}

std::uint64_t refresh_description_index(app::AppRecord& record, const IndexProgress* progress) {
  // Zero also covers a missing connection, so the dereference below is reached only when there is
  // one.
  if (pending_search_index_count(record) == 0) return 0;
  return flush_description_index(record.connection->get(), true, progress);
}

}  // namespace trevanto::search

#include "db/cache_list.h"

#include <fmt/format.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "app/error_log.h"
#include "db/cache_list_columns.h"
#include "db/cache_record.h"
#include "sqlite/connection.h"
#include "sqlite/row_reader.h"
#include "util/error.h"
#include "util/json_writer.h"

namespace trevanto::db {

namespace {

// A range of the list: GC codes in [lower, upper) by byte order; an absent bound is open.
struct CodeRange {
  std::optional<std::string> lower;
  std::optional<std::string> upper;
};

std::string range_filter(std::string_view column, const CodeRange& range) {
  if (range.lower && range.upper) return fmt::format(" WHERE {0} >= ?1 AND {0} < ?2", column);
  if (range.lower) return fmt::format(" WHERE {} >= ?1", column);
  if (range.upper) return fmt::format(" WHERE {} < ?2", column);
  return {};
}

void bind_range(sqlite3_stmt* stmt, const CodeRange& range) {
  std::string error;
  if (range.lower && !sqlite::bind_text_param(stmt, 1, *range.lower, error)) throw Error(error);
  if (range.upper && !sqlite::bind_text_param(stmt, 2, *range.upper, error)) throw Error(error);
}

// Every pass is ordered by GC code in byte order, so the merge can walk them side by side.
std::string cache_sql(const CodeRange& range) {
  return fmt::format("SELECT {} FROM caches c{} ORDER BY c.gc_code COLLATE BINARY ASC", cache_list_columns(),
                     range_filter("c.gc_code", range));
}
std::string waypoint_count_sql(const CodeRange& range) {
  return fmt::format(
      "SELECT parent_gc_code, COUNT(*) FROM waypoints{} GROUP BY parent_gc_code COLLATE BINARY "
      "ORDER BY parent_gc_code COLLATE BINARY",
      range_filter("parent_gc_code", range));
}
std::string log_sql(const CodeRange& range) {
  return fmt::format(
      "SELECT gc_code, log_date, log_type, finder FROM cache_logs{} "
      "ORDER BY gc_code COLLATE BINARY ASC, log_date DESC, id DESC",
      range_filter("gc_code", range));
}
std::string attribute_sql(const CodeRange& range) {
  return fmt::format(
      "SELECT gc_code, attribute_id, inc FROM cache_attributes{} ORDER BY gc_code COLLATE BINARY ASC, id ASC",
      range_filter("gc_code", range));
}

// Individually logged skipped rows; the rest are counted in one closing entry.
constexpr std::uint64_t kSkipLogLimit = 10;

// Reserved per cache before writing: comfortably above a typical record with five recent logs.
constexpr std::uint64_t kBytesPerCacheEstimate = 3072;

// Lists from this size on are read in chunks on parallel connections.
constexpr std::uint64_t kParallelThreshold = 4000;
constexpr std::size_t kMaxReadingThreads = 8;

sqlite::StmtHandle prepare_or_fail(sqlite3* db, std::string_view sql, const CodeRange& range,
                                   const char* text) {
  std::string error;
  sqlite::StmtHandle stmt = sqlite::prepare_row_statement(db, sql, error);
  if (!stmt) throw Error(fmt::format(fmt::runtime(text), error));
  bind_range(stmt.get(), range);
  return stmt;
}

// A pass over waypoint counts (code, count) or logs (code, date, type, finder): unreadable rows are
// skipped, a failing step ends the pass quietly (only the first step's failure is an error).
class TolerantCursor {
 public:
  enum class Layout { CodeAndCount, FourTexts };
  TolerantCursor(sqlite::StmtHandle stmt, Layout layout) : stmt_(std::move(stmt)), layout_(layout) {}

  void start() {
    int rc = sqlite3_step(stmt_.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw Error(sqlite::statement_error(stmt_.get()));
    settle(rc);
  }
  bool has_row() const { return has_row_; }
  std::string_view code() const { return fields_[0]; }
  std::string_view field(int i) const { return fields_[i]; }
  std::int64_t count() const { return count_; }
  void next() { settle(sqlite3_step(stmt_.get())); }

 private:
  // Reads the current row; steps over rows that cannot be read.
  void settle(int rc) {
    for (;;) {
      if (rc != SQLITE_ROW) {
        has_row_ = false;
        return;
      }
      if (read_row()) {
        has_row_ = true;
        return;
      }
      rc = sqlite3_step(stmt_.get());
    }
  }
  bool read_row() {
    sqlite::Row row(stmt_.get());
    fields_[0] = row.text_view(0);
    if (layout_ == Layout::CodeAndCount) {
      count_ = row.integer(1);
    } else {
      for (int i = 1; i < 4; ++i) fields_[i] = row.text_view(i);
    }
    return row.ok();
  }

  sqlite::StmtHandle stmt_;
  Layout layout_;
  bool has_row_ = false;
  std::string_view fields_[4];
  std::int64_t count_ = 0;
};

// The attribute pass: every row must be readable.
class AttributeCursor {
 public:
  explicit AttributeCursor(sqlite::StmtHandle stmt) : stmt_(std::move(stmt)) {}

  void start() {
    int rc = sqlite3_step(stmt_.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      fail("Fehler beim Auslesen der Attribut-Übersicht: {}", sqlite::statement_error(stmt_.get()));
    settle(rc);
  }
  bool has_row() const { return has_row_; }
  std::string_view code() const { return code_; }
  const CacheAttributeSummary& value() const { return value_; }
  void next() { settle(sqlite3_step(stmt_.get())); }

 private:
  void settle(int rc) {
    if (rc == SQLITE_DONE) {
      has_row_ = false;
      return;
    }
    if (rc != SQLITE_ROW) fail("Attribut-Zeilenfehler: {}", sqlite::statement_error(stmt_.get()));
    sqlite::Row row(stmt_.get());
    code_ = row.text_view(0);
    value_.attribute_id = row.integer(1);
    value_.inc = row.flag(2);
    if (!row.ok()) fail("Attribut-Zeilenfehler: {}", row.error());
    has_row_ = true;
  }

  sqlite::StmtHandle stmt_;
  bool has_row_ = false;
  std::string_view code_;
  CacheAttributeSummary value_;
};

struct RangeResult {
  CacheListStats stats;
  std::vector<std::string> skipped_logs;  // (message, details) pairs of the first skipped rows
  std::optional<std::string> error;
};

void note_skipped_row(sqlite3_stmt* stmt, const std::string& error, RangeResult& result) {
  ++result.stats.skipped;
  if (result.skipped_logs.size() >= 2 * kSkipLogLimit) return;
  std::string details = fmt::format("id: {}", sqlite3_column_int64(stmt, 0));
  if (sqlite3_column_type(stmt, 1) == SQLITE_TEXT) {
    std::string_view code(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                          static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
    if (jsonw::valid_utf8(code)) details += fmt::format("\ngc_code: {}", code);
  }
  result.skipped_logs.push_back(fmt::format("Cache-Zeile übersprungen: Zeilenfehler: {}", error));
  result.skipped_logs.push_back(std::move(details));
}

// Reads the records of one range in order, each handed to `write`; throws Error with the German text when
// a pass cannot run.
template <typename Writer>
void read_range(sqlite3* db, const CodeRange& range, RangeResult& result, Writer& write) {
  sqlite::StmtHandle caches =
      prepare_or_fail(db, cache_sql(range), range, "Fehler beim Laden der Caches: {}");
  TolerantCursor waypoints(
      prepare_or_fail(db, waypoint_count_sql(range), range, "Fehler beim Zählen der Wegpunkte: {}"),
      TolerantCursor::Layout::CodeAndCount);
  TolerantCursor logs(prepare_or_fail(db, log_sql(range), range, "Fehler beim Laden der Log-Übersicht: {}"),
                      TolerantCursor::Layout::FourTexts);
  AttributeCursor attributes(
      prepare_or_fail(db, attribute_sql(range), range, "Fehler beim Laden der Attribut-Übersicht: {}"));

  int rc = sqlite3_step(caches.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    fail("Fehler beim Auslesen der Caches: {}", sqlite::statement_error(caches.get()));
  waypoints.start();
  logs.start();
  attributes.start();

  CacheRecord cache;
  std::string error;
  for (; rc == SQLITE_ROW; rc = sqlite3_step(caches.get())) {
    if (!cache_from_row(caches.get(), cache, error)) {
      note_skipped_row(caches.get(), error, result);
      continue;
    }
    const std::string_view code = cache.gc_code;

    while (waypoints.has_row() && waypoints.code() < code) waypoints.next();
    if (waypoints.has_row() && waypoints.code() == code) {
      cache.waypoint_count = waypoints.count() < 0 ? 0 : static_cast<std::uint64_t>(waypoints.count());
      waypoints.next();
    }

    while (attributes.has_row() && attributes.code() < code) attributes.next();
    for (; attributes.has_row() && attributes.code() == code; attributes.next())
      cache.attributes.push_back(attributes.value());
    cache.attribute_count = cache.attributes.size();

    while (logs.has_row() && logs.code() < code) logs.next();
    if (logs.has_row() && logs.code() == code) {
      LogOverview overview;
      for (; logs.has_row() && logs.code() == code; logs.next())
        add_log_to_overview(overview, logs.field(1), logs.field(2), logs.field(3));
      apply_log_overview(cache, std::move(overview));
    }
    apply_needs_maintenance_attribute(cache);

    ++result.stats.written;
    write.add(cache);
  }
  if (rc != SQLITE_DONE) fail("Zeilenfehler: {}", sqlite::statement_error(caches.get()));
  // Attribute rows of no listed cache must still be readable.
  while (attributes.has_row()) attributes.next();
}

// The GC codes of all caches in byte order (from the code index).
std::vector<std::string> all_codes(sqlite3* db) {
  std::string error;
  sqlite::StmtHandle stmt =
      sqlite::prepare_row_statement(db, "SELECT gc_code FROM caches ORDER BY gc_code COLLATE BINARY", error);
  std::vector<std::string> out;
  if (!stmt) return out;
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    if (sqlite3_column_type(stmt.get(), 0) != SQLITE_TEXT) continue;
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 0)));
  }
  return out;
}

// Cuts the codes into ranges of `sizes[i]` codes each (the last range takes the rest).
std::vector<CodeRange> cut_ranges(const std::vector<std::string>& codes,
                                  const std::vector<std::uint64_t>& sizes) {
  std::vector<CodeRange> ranges(sizes.size());
  std::uint64_t at = 0;
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
    at += sizes[i];
    std::string bound = codes[at];
    ranges[i].upper = bound;
    ranges[i + 1].lower = std::move(bound);
  }
  return ranges;
}

// The sizes of the chunks the list is read in: a short first one, then parts of kListPartRecords.
std::vector<std::uint64_t> chunk_sizes(std::uint64_t codes) {
  std::vector<std::uint64_t> sizes;
  std::uint64_t left = codes;
  for (std::uint64_t size = kFirstListPartRecords; left > 0; size = kListPartRecords) {
    sizes.push_back(std::min(size, left));
    left -= sizes.back();
  }
  if (sizes.empty()) sizes.push_back(0);
  return sizes;
}

// A read-only connection of its own for a reading thread, inside one read transaction.
class ReadingConnection {
 public:
  // Opens the file of the active connection; an empty handle when that is not possible.
  explicit ReadingConnection(const char* file_name) {
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(file_name, &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    connection_ = sqlite::Connection(handle);
    if (rc != SQLITE_OK) {
      connection_.close();
      return;
    }
    sqlite3_busy_timeout(handle, 5000);
    // The first read fixes the transaction's snapshot: it is taken now, not when the thread starts reading.
    if (sqlite3_exec(handle, "BEGIN; SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
      connection_.close();
  }
  ReadingConnection(ReadingConnection&&) = default;
  ~ReadingConnection() {
    if (connection_) sqlite3_exec(connection_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3* get() const { return connection_.get(); }
  explicit operator bool() const { return static_cast<bool>(connection_); }

 private:
  sqlite::Connection connection_;
};

// Connections for the reading threads, or none when any of them cannot be opened (in-memory or vanished
// files).
std::vector<ReadingConnection> open_reading_connections(sqlite3* active, std::size_t parts) {
  const char* file_name = sqlite3_db_filename(active, "main");
  std::vector<ReadingConnection> connections;
  if (parts < 2 || !file_name || !*file_name) return connections;
  for (std::size_t i = 0; i < parts; ++i) {
    connections.emplace_back(file_name);
    if (!connections.back()) return {};
  }
  return connections;
}

// The cores this process may run on: more reading threads than cores only wait for each other.
std::size_t usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t reading_threads(std::uint64_t caches) {
  if (caches < kParallelThreshold) return 1;
  std::size_t threads = usable_cores();
  return std::clamp<std::size_t>(std::min<std::uint64_t>(threads, caches / (kParallelThreshold / 2)), 1,
                                 kMaxReadingThreads);
}

// The JSON text of a chunk's records, separated by commas.
struct JsonWriter {
  std::string text;
  bool first = true;

  // An upper estimate: address space only, pages are touched as the text grows.
  void reserve(std::uint64_t caches) { text.reserve(text.size() + caches * kBytesPerCacheEstimate + 1); }
  void add(const CacheRecord& cache) {
    if (!first) text.push_back(',');
    first = false;
    serialize_cache_detail(cache, text);
  }
  void close() {}
};

// A chunk's records in parts in the column form, put into the list's sink as each is written: the parts
// from `first` on, `planned` of them (the last one takes what comes beyond the plan; parts left over are
// put as parts of no records). The list's first part is short: the page shows it while the others come.
struct ColumnWriter {
  app::ListSink* sink = nullptr;
  std::size_t first = 0;
  std::size_t planned = 1;
  std::size_t limit = kListPartRecords;
  std::size_t written = 0;
  CacheListColumns columns;

  void reserve(std::uint64_t) {}
  void add(const CacheRecord& cache) {
    columns.add(cache);
    if (columns.count() < limit || written + 1 >= planned) return;
    sink->put(first + written++, columns.finish());
    limit = kListPartRecords;
  }
  void close() {
    for (; written < planned; ++written) sink->put(first + written, columns.finish());
  }
};

// The number of parts of a chunk of `caches` records whose first part holds `first_part` records.
std::size_t planned_parts(std::uint64_t caches, std::size_t first_part) {
  if (caches <= first_part) return 1;
  return 1 + static_cast<std::size_t>((caches - first_part + kListPartRecords - 1) / kListPartRecords);
}

// Reads the chunks on as many threads as there are connections (this one among them), each thread taking
// the next chunk in order when it is done with one: the chunks end about in their order, so the page can
// read each soon after it is written. Stops taking chunks after a failure or a cancel.
template <typename Writer>
void read_chunks(const std::vector<ReadingConnection>& connections, const std::vector<CodeRange>& ranges,
                 std::vector<RangeResult>& results, std::vector<Writer>& writers,
                 const sqlite::ReaderRegistry::Registration& reading) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  auto read_on = [&](std::size_t connection) {
    for (std::size_t i = next++; i < ranges.size() && !stop; i = next++) {
      if (reading.cancelled()) break;
      try {
        read_range(connections[connection].get(), ranges[i], results[i], writers[i]);
        writers[i].close();
        continue;
      } catch (const std::exception& error) {
        results[i].error = error.what();
      } catch (...) {
        results[i].error = "unbekannter Fehler";
      }
      stop = true;
    }
  };
  std::vector<std::thread> workers;
  try {
    workers.reserve(connections.size());
    for (std::size_t connection = 1; connection < connections.size(); ++connection)
      workers.emplace_back(read_on, connection);
  } catch (const std::exception&) {
    // Fewer threads: the others read the rest.
  }
  read_on(0);
  for (auto& worker : workers) worker.join();
}

// Reads every cache into one writer per chunk (the writers in the chunks' order) and writes the log entries
// of skipped rows; `plan` gets the writers and the number of codes of each chunk before the reading.
// Large lists are read in chunks on reading connections of their own; the active connection stays
// untouched, and once every connection holds its snapshot `held` is released.
template <typename Writer, typename Plan>
CacheListStats read_list(app::AppRecord& record, std::size_t max_threads, std::vector<Writer>& writers,
                         Plan plan, std::unique_lock<std::mutex>* held) {
  sqlite3* db = record.connection->get();
  std::vector<std::string> codes = all_codes(db);
  std::size_t threads = reading_threads(codes.size());
  if (max_threads) threads = std::min(threads, max_threads);
  std::vector<ReadingConnection> connections = open_reading_connections(db, threads);
  std::vector<std::uint64_t> sizes =
      connections.empty() ? std::vector<std::uint64_t>{codes.size()} : chunk_sizes(codes.size());
  std::vector<CodeRange> ranges = cut_ranges(codes, sizes);
  std::vector<RangeResult> results(ranges.size());
  writers.resize(ranges.size());
  codes = {};
  sqlite::ReaderRegistry::Registration reading;
  if (!connections.empty()) {
    std::vector<sqlite3*> handles;
    for (const auto& connection : connections) handles.push_back(connection.get());
    reading = record.readers->enter(std::move(handles));
    if (held && held->owns_lock()) held->unlock();
  }
  for (std::size_t i = 0; i < writers.size(); ++i) writers[i].reserve(sizes[i]);
  plan(writers, sizes);

  if (connections.empty()) {
    read_range(db, ranges[0], results[0], writers[0]);
    writers[0].close();
  } else {
    read_chunks(connections, ranges, results, writers, reading);
    reading.leave_connections();
    connections.clear();
    if (reading.cancelled()) throw ListCancelled();
    reading = {};
    for (auto& result : results)
      if (result.error) throw Error(*result.error);
  }

  CacheListStats stats;
  for (const auto& result : results) {
    stats.written += result.stats.written;
    stats.skipped += result.stats.skipped;
  }
  std::uint64_t logged = 0;
  for (const auto& result : results)
    for (std::size_t i = 0; i + 1 < result.skipped_logs.size() && logged < kSkipLogLimit; i += 2, ++logged)
      app::app_log(kCacheListLogTag, result.skipped_logs[i], result.skipped_logs[i + 1]);
  if (stats.skipped > kSkipLogLimit)
    app::app_log(
        kCacheListLogTag,
        fmt::format("{} Cache-Zeilen konnten nicht gelesen werden und fehlen in der Liste.", stats.skipped));
  return stats;
}

}  // namespace

CacheListStats write_cache_list_json(app::AppRecord& record, std::string& out, std::size_t max_threads,
                                     std::unique_lock<std::mutex>* held) {
  out.clear();
  if (!record.connection) {
    out = "[]";
    return {};
  }
  std::vector<JsonWriter> writers(1);
  // A list read in one chunk is written straight into the answer: no second copy of the text.
  writers[0].text.push_back('[');
  CacheListStats stats = read_list(
      record, max_threads, writers, [](auto&, const auto&) {}, held);
  out = std::move(writers[0].text);
  if (writers.size() > 1) {
    // One text for the answer; each chunk is released as soon as it is copied.
    std::size_t total = out.size() + 1;
    for (std::size_t i = 1; i < writers.size(); ++i) total += writers[i].text.size() + 1;
    out.reserve(total);
    for (std::size_t i = 1; i < writers.size(); ++i) {
      if (writers[i].text.empty()) continue;
      if (out.size() > 1) out.push_back(',');
      out.append(writers[i].text);
      std::string().swap(writers[i].text);
    }
  }
  out.push_back(']');
  return stats;
}

CacheListStats write_cache_list_parts(app::AppRecord& record, const OpenList& open, std::size_t max_threads,
                                      std::unique_lock<std::mutex>* held) {
  std::shared_ptr<app::ListSink> sink;
  auto start = [&](std::vector<ColumnWriter>& writers, const std::vector<std::uint64_t>& sizes) {
    std::size_t parts = 0;
    for (std::size_t i = 0; i < writers.size(); ++i) {
      writers[i].first = parts;
      writers[i].planned = planned_parts(sizes[i], writers[i].limit);
      parts += writers[i].planned;
    }
    sink = open(parts);
    if (!sink) throw ListNotOpened();
    for (auto& writer : writers) writer.sink = sink.get();
  };
  std::vector<ColumnWriter> writers(1);
  writers[0].limit = kFirstListPartRecords;
  CacheListStats stats;
  try {
    if (record.connection) {
      stats = read_list(record, max_threads, writers, start, held);
    } else {
      start(writers, {0});
    }
    for (auto& writer : writers) writer.close();
  } catch (...) {
    if (sink) sink->close();
    throw;
  }
  sink->close();
  return stats;
}

}  // namespace trevanto::db

#include "db/full_caches.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "app/app_state.h"
#include "app/error_log.h"
#include "db/cache_reading.h"
#include "sqlite/row_reader.h"
#include "sqlite/shard_reads.h"
#include "util/error.h"

namespace trevanto::db {

namespace {

// Codes per round of statements: one statement per table and round, each over the round's codes.
constexpr std::size_t kCodesPerRound = 1000;

constexpr std::string_view kAttributesSql =
    "SELECT id, gc_code, attribute_id, inc, name FROM cache_attributes WHERE gc_code IN ({})";
constexpr std::string_view kLogsSql =
    "SELECT id, log_id, gc_code, log_date, log_type, finder, finder_id, text, encoded, log_lat, log_lon "
    "FROM cache_logs WHERE gc_code IN ({})";
constexpr std::string_view kLogsWithoutTextSql =
    "SELECT id, log_id, gc_code, log_date, log_type, finder, finder_id, '' AS text, encoded, log_lat, "
    "log_lon "
    "FROM cache_logs WHERE gc_code IN ({})";
constexpr std::string_view kWaypointsSql =
    "SELECT id, code, parent_gc_code, prefix, name, waypoint_type, lat, lon, comment, url "
    "FROM waypoints WHERE parent_gc_code IN ({})";

// What one round found for one distinct code.
struct Found {
  FullCacheRecord full;
  bool readable = true;  // false when a row of the cache, its attributes or its logs could not be read
};

// A cache that is there but cannot be read is skipped like a missing one, and written to the error log.
void skip_unreadable(std::string_view code, Found& entry, std::string_view error) {
  if (!entry.readable) return;
  entry.readable = false;
  app::app_log("db.full_caches", fmt::format("Cache {} konnte nicht geladen werden: {}", code, error));
}

using FoundMap = std::unordered_map<std::string_view, Found>;

// "?, ?, ..." (plain "?" parameters: numbered ones cost SQLite a lookup each while preparing).
std::string placeholders(std::size_t count) {
  std::string out;
  out.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) out.append(i ? ", ?" : "?");
  return out;
}

// Prepares `sql` (with "{}" for the code list) and binds the codes; null when it cannot.
sqlite::StmtHandle prepare_for(sqlite3* db, std::string_view sql, const std::vector<std::string_view>& codes,
                               std::string& error) {
  const std::string text = fmt::format(fmt::runtime(sql), placeholders(codes.size()));
  auto stmt = sqlite::prepare_row_statement(db, text, error);
  if (!stmt) return stmt;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (!sqlite::bind_text_param(stmt.get(), static_cast<int>(i + 1), codes[i], error)) return nullptr;
  }
  return stmt;
}

// A text column's bytes as stored, without the checks of the row readers.
std::string_view raw_text(sqlite3_stmt* row, int column) {
  const auto* raw = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  return raw ? std::string_view(raw, static_cast<std::size_t>(sqlite3_column_bytes(row, column))) : "";
}

// Steps through every row, handing each to `row`; false with the message when a step fails.
template <typename OnRow>
bool each_row(sqlite3_stmt* stmt, OnRow row, std::string& error) {
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) {
      error = sqlite::statement_error(stmt);
      return false;
    }
    row(stmt);
  }
}

void skip_all(FoundMap& found, std::string_view error) {
  for (auto& [code, entry] : found) skip_unreadable(code, entry, error);
}

// A round whose cache rows cannot be read at all: nothing of it is loaded.
void skip_round(const std::string& error) {
  app::app_log("db.full_caches", fmt::format("Caches konnten nicht geladen werden: {}", error));
}

// The cache rows of the round; codes without a row stay out of the map.
// The cache columns with the long description left out (selected as NULL).
const std::string& columns_without_long_description() {
  static const std::string columns = [] {
    std::string text = cache_batch_columns();
    const std::string_view column = "c.long_description, ";
    const auto at = text.find(column);
    if (at != std::string::npos) text.replace(at, column.size() - 2, "NULL AS long_description");
    return text;
  }();
  return columns;
}

void read_cache_rows(sqlite3* db, const std::vector<std::string_view>& codes, FoundMap& found,
                     const FullCacheParts& parts) {
  std::string error;
  const std::string& columns =
      parts.long_descriptions ? cache_batch_columns() : columns_without_long_description();
  auto stmt = prepare_for(db, fmt::format("SELECT {} FROM caches c WHERE c.gc_code IN ({{}})", columns),
                          codes, error);
  if (!stmt) return skip_round(error);
  const std::unordered_set<std::string_view> wanted(codes.begin(), codes.end());
  const bool stepped = each_row(
      stmt.get(),
      [&](sqlite3_stmt* row) {
        CacheRecord record;
        std::string row_error;
        const bool ok = cache_from_row(row, record, row_error);
        // The code read raw, so that an unreadable row still finds its code.
        const std::string_view code = raw_text(row, 1);
        auto it = wanted.find(code);
        if (it == wanted.end()) return;
        Found& entry = found[*it];
        entry.full.cache = std::move(record);
        if (!ok) skip_unreadable(*it, entry, row_error);
      },
      error);
  if (!stepped) skip_all(found, error);
}

enum class ChildRead { Done, PrepareFailed, StepFailed, RowFailed };

// Rows of a child table, each handed to the cache that column `code_column` names. A row that cannot be
// mapped skips its cache when `skip_rows` is set.
template <typename Record, typename Mapper, typename Into>
ChildRead read_children(sqlite3* db, std::string_view sql, const std::vector<std::string_view>& codes,
                        FoundMap& found, Mapper map_row, int code_column, Into into, bool skip_rows,
                        std::string& error) {
  auto stmt = prepare_for(db, sql, codes, error);
  if (!stmt) return ChildRead::PrepareFailed;
  ChildRead result = ChildRead::Done;
  const bool stepped = each_row(
      stmt.get(),
      [&](sqlite3_stmt* row) {
        Record record;
        std::string row_error;
        const bool mapped = map_row(row, record, row_error);
        // The code read raw, so that an unreadable row still finds its cache.
        auto it = found.find(raw_text(row, code_column));
        if (it == found.end() || !it->second.readable) return;
        if (!mapped) {
          if (result == ChildRead::Done) error = row_error;
          result = ChildRead::RowFailed;
          if (skip_rows) skip_unreadable(it->first, it->second, row_error);
          return;
        }
        into(it->second.full).push_back(std::move(record));
      },
      error);
  return stepped ? result : ChildRead::StepFailed;
}

void sort_lists(FullCacheRecord& full) {
  // As the single-cache reads order them: set attributes first, each group by name; logs newest first;
  // waypoints by code.
  std::stable_sort(full.attributes.begin(), full.attributes.end(), [](const auto& a, const auto& b) {
    if (a.inc != b.inc) return a.inc > b.inc;
    if (a.name != b.name) return a.name < b.name;
    return a.id < b.id;
  });
  std::sort(full.logs.begin(), full.logs.end(), [](const auto& a, const auto& b) {
    if (a.log_date != b.log_date) return a.log_date > b.log_date;
    return a.id > b.id;
  });
  std::sort(full.waypoints.begin(), full.waypoints.end(),
            [](const auto& a, const auto& b) { return a.code < b.code; });
}

std::vector<std::string_view> readable_codes(const FoundMap& found) {
  std::vector<std::string_view> out;
  out.reserve(found.size());
  for (const auto& [code, entry] : found)
    if (entry.readable) out.push_back(code);
  return out;
}

// Loads one round's distinct codes into `found`: a cache whose row, attributes or logs cannot be read is
// marked unreadable (and skipped, as a missing one); waypoints that cannot be read throw Error.
void load_round(sqlite3* db, const std::vector<std::string_view>& codes, FoundMap& found,
                const FullCacheParts& parts) {
  read_cache_rows(db, codes, found, parts);
  auto present = readable_codes(found);
  if (present.empty()) return;
  std::string error;
  auto attributes = read_children<CacheAttributeRecord>(
      db, kAttributesSql, present, found, attribute_from_row, 1,
      [](FullCacheRecord & f) -> auto& { return f.attributes; }, true, error);
  if (attributes == ChildRead::PrepareFailed || attributes == ChildRead::StepFailed)
    return skip_all(found, error);
  auto logs = read_children<CacheLogRecord>(
      db, parts.log_texts ? kLogsSql : kLogsWithoutTextSql, present, found, log_from_row, 2,
      [](FullCacheRecord & f) -> auto& { return f.logs; }, true, error);
  if (logs == ChildRead::PrepareFailed || logs == ChildRead::StepFailed) return skip_all(found, error);
  present = readable_codes(found);
  if (present.empty()) return;
  auto waypoints = read_children<WaypointRecord>(
      db, kWaypointsSql, present, found, waypoint_from_row, 2,
      [](FullCacheRecord & f) -> auto& { return f.waypoints; }, false, error);
  if (waypoints == ChildRead::PrepareFailed) fail("Fehler beim Laden der Wegpunkte: {}", error);
  if (waypoints != ChildRead::Done) fail("Zeilenfehler: {}", error);
  for (auto& [code, entry] : found) {
    if (!entry.readable) continue;
    sort_lists(entry.full);
    entry.full.cache.waypoint_count = entry.full.waypoints.size();
    entry.full.cache.attribute_count = entry.full.attributes.size();
    complete_cache_record(entry.full.cache, entry.full.attributes, entry.full.logs);
  }
}

// Loads the codes first..end-1 in rounds into `slots` (one per code from `base` on, empty for a code that
// is skipped), counting the codes done.
void load_range(sqlite3* db, const std::vector<std::string>& gc_codes, std::size_t first, std::size_t end,
                const FullCacheParts& parts, std::vector<std::optional<FullCacheRecord>>& slots,
                std::size_t base, std::atomic<std::uint64_t>& done) {
  for (std::size_t start = first; start < end; start += kCodesPerRound) {
    const std::size_t stop = std::min(end, start + kCodesPerRound);
    std::vector<std::string_view> distinct;
    distinct.reserve(stop - start);
    std::unordered_map<std::string_view, std::size_t> listed;  // code -> listings left in the round
    for (std::size_t i = start; i < stop; ++i)
      if (++listed[gc_codes[i]] == 1) distinct.push_back(gc_codes[i]);
    FoundMap found;
    load_round(db, distinct, found, parts);
    // A code listed twice gets a copy, its last listing the original.
    for (std::size_t i = start; i < stop; ++i) {
      auto it = found.find(gc_codes[i]);
      if (it == found.end() || !it->second.readable) continue;
      if (--listed[gc_codes[i]] == 0)
        slots[i - base] = std::move(it->second.full);
      else
        slots[i - base] = it->second.full;
    }
    done += stop - start;
  }
}

}  // namespace

std::vector<FullCacheRecord> load_full_caches(app::AppHandle& app, const std::vector<std::string>& gc_codes,
                                              ProgressReporter& reporter, std::string_view label,
                                              FullCacheParts needed) {
  return load_full_caches_range(app, gc_codes, 0, gc_codes.size(), reporter, label, needed);
}

std::vector<FullCacheRecord> load_full_caches_range(app::AppHandle& app,
                                                    const std::vector<std::string>& gc_codes,
                                                    std::size_t first, std::size_t end,
                                                    ProgressReporter& reporter, std::string_view label,
                                                    FullCacheParts needed) {
  auto* state = app.states().find<app::AppState>();
  if (!state) throw Error("state AppState is not managed");
  end = std::min(end, gc_codes.size());
  first = std::min(first, end);
  std::lock_guard lock(state->mutex);
  app::AppRecord& record = state->record;

  const std::uint64_t total = gc_codes.size();
  emit_transfer_progress(reporter, "loading", first, total, label);
  sqlite3* db = record.connection ? record.connection->get() : nullptr;
  std::vector<std::optional<FullCacheRecord>> slots(end - first);
  std::atomic<std::uint64_t> done{first};
  // Many codes are read in parts side by side, each on a read-only connection of its own, while this
  // thread sends the progress.
  const auto parts =
      sqlite::split_rowid_range(static_cast<std::int64_t>(first), static_cast<std::int64_t>(end) - 1,
                                sqlite::shard_count_for(end - first));
  std::atomic<std::size_t> parts_left{parts.size()};
  const bool parallel =
      db && parts.size() > 1 &&
      sqlite::run_shard_reads(
          db, parts,
          [&](sqlite3* connection, const sqlite::RowidRange& range, std::size_t) {
            struct Finish {
              std::atomic<std::size_t>& left;
              ~Finish() { --left; }
            } finish{parts_left};
            load_range(connection, gc_codes, static_cast<std::size_t>(range.first),
                       static_cast<std::size_t>(range.last) + 1, needed, slots, first, done);
          },
          [&] {
            while (parts_left.load() > 0) {
              emit_transfer_progress(reporter, "loading", done.load(), total, label);
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
          });
  if (parallel) {
    emit_transfer_progress(reporter, "loading", end, total, label);
  } else {
    // Round by round on the connection itself (few codes, or the parts cannot be read apart because a
    // transaction is open); without a database every code is skipped.
    for (std::size_t start = first; start < end; start += kCodesPerRound) {
      const std::size_t stop = std::min(end, start + kCodesPerRound);
      if (db) load_range(db, gc_codes, start, stop, needed, slots, first, done);
      for (std::size_t i = start; i < stop; ++i)
        emit_transfer_progress(reporter, "loading", i + 1, total, label);
    }
  }
  std::vector<FullCacheRecord> out;
  out.reserve(end - first);
  for (auto& slot : slots)
    if (slot) out.push_back(std::move(*slot));
  return out;
}

}  // namespace trevanto::db

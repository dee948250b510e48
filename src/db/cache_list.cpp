#include "db/cache_list.h"

#include "app/error_log.h"
#include "db/cache_record.h"
#include "db/row_reader.h"
#include "util/error.h"
#include "util/json_writer.h"

#include <fmt/format.h>

namespace trevanto::db {

namespace {

// Every pass is ordered by GC code in byte order, so the merge can walk them side by side.
constexpr std::string_view kWaypointCountSql =
    "SELECT parent_gc_code, COUNT(*) FROM waypoints GROUP BY parent_gc_code COLLATE BINARY "
    "ORDER BY parent_gc_code COLLATE BINARY";
constexpr std::string_view kLogSql =
    "SELECT gc_code, log_date, log_type, finder FROM cache_logs "
    "ORDER BY gc_code COLLATE BINARY ASC, log_date DESC, id DESC";
constexpr std::string_view kAttributeSql =
    "SELECT gc_code, attribute_id, inc FROM cache_attributes ORDER BY gc_code COLLATE BINARY ASC, id ASC";

// Individually logged skipped rows; the rest are counted in one closing entry.
constexpr std::uint64_t kSkipLogLimit = 10;

StmtHandle prepare_or_fail(sqlite3* db, std::string_view sql, const char* text) {
  std::string error;
  StmtHandle stmt = prepare_row_statement(db, sql, error);
  if (!stmt) throw Error(fmt::format(fmt::runtime(text), error));
  return stmt;
}

// A pass over waypoint counts or logs: unreadable rows are skipped, a failing step ends the pass
// quietly (only the first step's failure is an error).
class TolerantCursor {
 public:
  TolerantCursor(StmtHandle stmt, int text_columns) : stmt_(std::move(stmt)), text_columns_(text_columns) {}

  void start() {
    int rc = sqlite3_step(stmt_.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw Error(statement_error(stmt_.get()));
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
    Row row(stmt_.get());
    for (int i = 0; i < text_columns_; ++i) fields_[i] = row.text_view(i);
    if (text_columns_ == 1) count_ = row.integer(1);
    return row.ok();
  }

  StmtHandle stmt_;
  int text_columns_;
  bool has_row_ = false;
  std::string_view fields_[4];
  std::int64_t count_ = 0;
};

// The attribute pass: every row must be readable.
class AttributeCursor {
 public:
  explicit AttributeCursor(StmtHandle stmt) : stmt_(std::move(stmt)) {}

  void start() {
    int rc = sqlite3_step(stmt_.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      fail("Fehler beim Auslesen der Attribut-Übersicht: {}", statement_error(stmt_.get()));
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
    if (rc != SQLITE_ROW) fail("Attribut-Zeilenfehler: {}", statement_error(stmt_.get()));
    Row row(stmt_.get());
    code_ = row.text_view(0);
    value_.attribute_id = row.integer(1);
    value_.inc = row.flag(2);
    if (!row.ok()) fail("Attribut-Zeilenfehler: {}", row.error());
    has_row_ = true;
  }

  StmtHandle stmt_;
  bool has_row_ = false;
  std::string_view code_;
  CacheAttributeSummary value_;
};

std::uint64_t count_cache_rows(sqlite3* db) {
  std::string error;
  StmtHandle stmt = prepare_row_statement(db, "SELECT COUNT(*) FROM caches", error);
  if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW) return 0;
  std::int64_t n = sqlite3_column_int64(stmt.get(), 0);
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

void log_skipped_row(sqlite3_stmt* stmt, const std::string& error) {
  std::string details = fmt::format("id: {}", sqlite3_column_int64(stmt, 0));
  if (sqlite3_column_type(stmt, 1) == SQLITE_TEXT) {
    std::string_view code(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                          static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
    if (jsonw::valid_utf8(code)) details += fmt::format("\ngc_code: {}", code);
  }
  app::app_log(kCacheListLogTag, fmt::format("Cache-Zeile übersprungen: Zeilenfehler: {}", error), details);
}

}  // namespace

CacheListStats write_cache_list_json(app::AppRecord& record, std::string& out) {
  out.clear();
  CacheListStats stats;
  if (!record.connection) {
    out = "[]";
    return stats;
  }
  sqlite3* db = record.connection->get();

  StmtHandle caches = prepare_or_fail(
      db, fmt::format("SELECT {} FROM caches c ORDER BY c.gc_code COLLATE BINARY ASC", kCacheListColumns),
      "Fehler beim Laden der Caches: {}");
  TolerantCursor waypoints(prepare_or_fail(db, kWaypointCountSql, "Fehler beim Zählen der Wegpunkte: {}"), 1);
  TolerantCursor logs(prepare_or_fail(db, kLogSql, "Fehler beim Laden der Log-Übersicht: {}"), 4);
  AttributeCursor attributes(prepare_or_fail(db, kAttributeSql, "Fehler beim Laden der Attribut-Übersicht: {}"));

  int rc = sqlite3_step(caches.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail("Fehler beim Auslesen der Caches: {}", statement_error(caches.get()));
  waypoints.start();
  logs.start();
  attributes.start();

  // An upper estimate of the answer: address space only, pages are touched as the text grows.
  out.reserve(count_cache_rows(db) * 3072 + 2);
  out.push_back('[');
  CacheRecord cache;
  std::string error;
  for (; rc == SQLITE_ROW; rc = sqlite3_step(caches.get())) {
    if (!cache_from_row(caches.get(), cache, error)) {
      if (++stats.skipped <= kSkipLogLimit) log_skipped_row(caches.get(), error);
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

    if (stats.written++) out.push_back(',');
    serialize_cache_detail(cache, out);
  }
  if (rc != SQLITE_DONE) fail("Zeilenfehler: {}", statement_error(caches.get()));
  // Attribute rows of no listed cache must still be readable.
  while (attributes.has_row()) attributes.next();
  out.push_back(']');

  if (stats.skipped > kSkipLogLimit)
    app::app_log(kCacheListLogTag,
                 fmt::format("{} Cache-Zeilen konnten nicht gelesen werden und fehlen in der Liste.", stats.skipped));
  return stats;
}

}  // namespace trevanto::db

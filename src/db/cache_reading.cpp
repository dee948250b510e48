/*
 * Reads single caches with their attributes, logs and waypoints by GC code. CacheLoader does the
 * querying and keeps one prepared statement per query, reset and bound anew for the next code. The
 * functions taking a sqlite3* use a loader for one call, and those taking an AppRecord first deal
 * with the case of no open database. load_cache_detail joins the row, the attributes and the logs
 * into one record.
 */
#include "db/cache_reading.h"

#include <fmt/format.h>

#include "sqlite/row_reader.h"
#include "util/error.h"

namespace trevanto::db {

namespace {

const std::string& cache_row_sql() {
  // Formatted on the first call and shared by all loaders; C++ makes this initialization
  // thread-safe.
  static const std::string sql =
      fmt::format("SELECT {} FROM caches c WHERE c.gc_code = ?1", cache_row_columns());
  return sql;
}

constexpr std::string_view kAttributesSql =
    "SELECT id, gc_code, attribute_id, inc, name FROM cache_attributes WHERE gc_code = ?1 "
    "ORDER BY inc DESC, name ASC";
// The id settles the order of logs with the same log_date, so repeated reads list them alike.
constexpr std::string_view kLogsSql =
    "SELECT id, log_id, gc_code, log_date, log_type, finder, finder_id, text, encoded, log_lat, log_lon "
    "FROM cache_logs WHERE gc_code = ?1 ORDER BY log_date DESC, id DESC";
constexpr std::string_view kWaypointsSql =
    "SELECT id, code, parent_gc_code, prefix, name, waypoint_type, lat, lon, comment, url "
    "FROM waypoints WHERE parent_gc_code = ?1 ORDER BY code ASC";

// Each text needs one {} for the error. They reach fmt through fmt::runtime, so a malformed one
// shows up when the error is reported and not in the build.
struct ListTexts {
  const char* prepare;  // "Fehler beim Laden der …: {}"
  const char* bind;     // "Fehler beim Auslesen der …: {}"
};

// Prepares `stmt` on first use, or resets it; then binds the code.
void ready_statement(sqlite3* db, sqlite::StmtHandle& stmt, std::string_view sql, std::string_view gc_code,
                     ListTexts texts) {
  std::string error;
  if (!stmt) {
    // A failed prepare leaves the handle empty, so the next call tries again.
    stmt = sqlite::prepare_row_statement(db, sql, error);
    if (!stmt) throw Error(fmt::format(fmt::runtime(texts.prepare), error));
  } else {
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    sqlite3_reset(stmt.get());
  }
  if (!sqlite::bind_text_param(stmt.get(), 1, gc_code, error))
    throw Error(fmt::format(fmt::runtime(texts.bind), error));
}

// Maps every row; a failing step or an unreadable row ends it with "Zeilenfehler: {}".
template <typename Record, typename Mapper>
std::vector<Record> read_rows(sqlite3_stmt* stmt, Mapper map_row) {
  // Rows gathered before a failure are dropped with the exception; the caller gets the full list
  // or none.
  std::vector<Record> out;
  std::string error;
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      // Taken before the reset, so that the reset cannot change the message.
      std::string message = sqlite::statement_error(stmt);
      sqlite3_reset(stmt);
      fail("Zeilenfehler: {}", message);
    }
    Record record;
    if (!map_row(stmt, record, error)) {
      // Stopping on a row would leave the statement active and its read on the database open; the
      // reset ends it.
      sqlite3_reset(stmt);
      fail("Zeilenfehler: {}", error);
    }
    out.push_back(std::move(record));
  }
  sqlite3_reset(stmt);
  return out;
}

}  // namespace

// Reports failure through the return value and `error`, unlike the list methods, which throw. A
// code without a row is a failure as well, with kNoRowsText.
bool CacheLoader::row(std::string_view gc_code, CacheRecord& out, std::string& error) {
  if (!row_) {
    row_ = sqlite::prepare_row_statement(db_, cache_row_sql(), error);
    if (!row_) return false;
  } else {
    sqlite3_reset(row_.get());
  }
  if (!sqlite::bind_text_param(row_.get(), 1, gc_code, error)) return false;
  int rc = sqlite3_step(row_.get());
  bool ok = false;
  if (rc == SQLITE_DONE)
    error = sqlite::kNoRowsText;
  else if (rc != SQLITE_ROW)
    error = sqlite::statement_error(row_.get());
  else
    ok = cache_from_row(row_.get(), out, error);
  // Comes after the row is mapped and the error text is taken, since column text from SQLite is
  // valid only until the next step or reset.
  sqlite3_reset(row_.get());
  return ok;
}

std::vector<CacheAttributeRecord> CacheLoader::attributes(std::string_view gc_code) {
  ready_statement(db_, attributes_, kAttributesSql, gc_code,
                  {"Fehler beim Laden der Attribute: {}", "Fehler beim Auslesen der Attribute: {}"});
  return read_rows<CacheAttributeRecord>(attributes_.get(), attribute_from_row);
}

std::vector<CacheLogRecord> CacheLoader::logs(std::string_view gc_code) {
  ready_statement(db_, logs_, kLogsSql, gc_code,
                  {"Fehler beim Laden der Logs: {}", "Fehler beim Auslesen der Logs: {}"});
  return read_rows<CacheLogRecord>(logs_.get(), log_from_row);
}

std::vector<WaypointRecord> CacheLoader::waypoints(std::string_view gc_code) {
  ready_statement(db_, waypoints_, kWaypointsSql, gc_code,
                  {"Fehler beim Laden der Wegpunkte: {}", "Fehler beim Auslesen der Wegpunkte: {}"});
  return read_rows<WaypointRecord>(waypoints_.get(), waypoint_from_row);
}

// The loader lives for this call only, so the statement is prepared each time. For many codes, one
// CacheLoader kept across them saves that.
bool query_cache_row(sqlite3* db, std::string_view gc_code, CacheRecord& out, std::string& error) {
  return CacheLoader(db).row(gc_code, out, error);
}

std::vector<CacheAttributeRecord> load_cache_attributes(sqlite3* db, std::string_view gc_code) {
  return CacheLoader(db).attributes(gc_code);
}

std::vector<CacheLogRecord> load_cache_logs(sqlite3* db, std::string_view gc_code) {
  return CacheLoader(db).logs(gc_code);
}

std::vector<WaypointRecord> load_cache_waypoints(sqlite3* db, std::string_view gc_code) {
  return CacheLoader(db).waypoints(gc_code);
}

// Without an open database the lists come back empty, which a caller cannot tell from a cache that
// has none.
std::vector<CacheAttributeRecord> load_cache_attributes(app::AppRecord& record, std::string_view gc_code) {
  if (!record.connection) return {};
  return load_cache_attributes(record.connection->get(), gc_code);
}

std::vector<CacheLogRecord> load_cache_logs(app::AppRecord& record, std::string_view gc_code) {
  if (!record.connection) return {};
  return load_cache_logs(record.connection->get(), gc_code);
}

std::vector<WaypointRecord> load_cache_waypoints(app::AppRecord& record, std::string_view gc_code) {
  if (!record.connection) return {};
  return load_cache_waypoints(record.connection->get(), gc_code);
}

void complete_cache_record(CacheRecord& record, const std::vector<CacheAttributeRecord>& attributes,
                           const std::vector<CacheLogRecord>& logs) {
  // Clearing first keeps attributes from doubling when the record already had some.
  record.attributes.clear();
  record.attributes.reserve(attributes.size());
  for (const auto& attribute : attributes)
    record.attributes.push_back({attribute.attribute_id, attribute.inc});
  LogOverview overview;
  // Logs go in as passed; from load_cache_detail that is highest log_date first.
  for (const auto& log : logs) add_log_to_overview(overview, log.log_date, log.log_type, log.finder);
  apply_log_overview(record, std::move(overview));
  // Runs last, when the record's attributes and log overview are both in place.
  apply_needs_maintenance_attribute(record);
}

CacheRecord load_cache_detail(sqlite3* db, std::string_view gc_code) {
  CacheRecord record;
  std::string error;
  // A missing or unreadable row throws here, before attributes and logs are queried.
  if (!query_cache_row(db, gc_code, record, error))
    fail("Cache '{}' konnte nicht geladen werden: {}", gc_code, error);
  auto attributes = load_cache_attributes(db, gc_code);
  auto logs = load_cache_logs(db, gc_code);
  complete_cache_record(record, attributes, logs);
  return record;
}

CacheRecord load_cache_detail(app::AppRecord& record, std::string_view gc_code) {
  // Unlike the lists, a single record has no empty form to return, so a closed database is an
  // error.
  if (!record.connection) throw Error("Keine aktive Datenbank geöffnet.");
  return load_cache_detail(record.connection->get(), gc_code);
}

}  // namespace trevanto::db

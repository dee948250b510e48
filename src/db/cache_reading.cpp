#include "db/cache_reading.h"

#include "db/row_reader.h"
#include "util/error.h"

#include <fmt/format.h>

namespace trevanto::db {

namespace {

const std::string& cache_row_sql() {
  static const std::string sql = fmt::format("SELECT {} FROM caches c WHERE c.gc_code = ?1", kCacheRowColumns);
  return sql;
}

constexpr std::string_view kAttributesSql =
    "SELECT id, gc_code, attribute_id, inc, name FROM cache_attributes WHERE gc_code = ?1 "
    "ORDER BY inc DESC, name ASC";
constexpr std::string_view kLogsSql =
    "SELECT id, log_id, gc_code, log_date, log_type, finder, finder_id, text, encoded, log_lat, log_lon "
    "FROM cache_logs WHERE gc_code = ?1 ORDER BY log_date DESC, id DESC";
constexpr std::string_view kWaypointsSql =
    "SELECT id, code, parent_gc_code, prefix, name, waypoint_type, lat, lon, comment, url "
    "FROM waypoints WHERE parent_gc_code = ?1 ORDER BY code ASC";

struct ListTexts {
  const char* prepare;  // "Fehler beim Laden der …: {}"
  const char* bind;     // "Fehler beim Auslesen der …: {}"
};

// Runs a one-parameter list statement, mapping every row; any failure ends it with a German text.
template <typename Record, typename Mapper>
std::vector<Record> load_list(sqlite3* db, std::string_view sql, std::string_view gc_code, ListTexts texts,
                              Mapper map_row) {
  std::string error;
  StmtHandle stmt = prepare_row_statement(db, sql, error);
  if (!stmt) throw Error(fmt::format(fmt::runtime(texts.prepare), error));
  if (!bind_text_param(stmt.get(), 1, gc_code, error)) throw Error(fmt::format(fmt::runtime(texts.bind), error));
  std::vector<Record> out;
  for (;;) {
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail("Zeilenfehler: {}", statement_error(stmt.get()));
    Record record;
    if (!map_row(stmt.get(), record, error)) fail("Zeilenfehler: {}", error);
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace

bool query_cache_row(sqlite3* db, std::string_view gc_code, CacheRecord& out, std::string& error) {
  StmtHandle stmt = prepare_row_statement(db, cache_row_sql(), error);
  if (!stmt) return false;
  if (!bind_text_param(stmt.get(), 1, gc_code, error)) return false;
  int rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_DONE) {
    error = kNoRowsText;
    return false;
  }
  if (rc != SQLITE_ROW) {
    error = statement_error(stmt.get());
    return false;
  }
  return cache_from_row(stmt.get(), out, error);
}

std::vector<CacheAttributeRecord> load_cache_attributes(sqlite3* db, std::string_view gc_code) {
  return load_list<CacheAttributeRecord>(
      db, kAttributesSql, gc_code, {"Fehler beim Laden der Attribute: {}", "Fehler beim Auslesen der Attribute: {}"},
      attribute_from_row);
}

std::vector<CacheLogRecord> load_cache_logs(sqlite3* db, std::string_view gc_code) {
  return load_list<CacheLogRecord>(db, kLogsSql, gc_code,
                                   {"Fehler beim Laden der Logs: {}", "Fehler beim Auslesen der Logs: {}"},
                                   log_from_row);
}

std::vector<WaypointRecord> load_cache_waypoints(sqlite3* db, std::string_view gc_code) {
  return load_list<WaypointRecord>(
      db, kWaypointsSql, gc_code, {"Fehler beim Laden der Wegpunkte: {}", "Fehler beim Auslesen der Wegpunkte: {}"},
      waypoint_from_row);
}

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
  record.attributes.clear();
  record.attributes.reserve(attributes.size());
  for (const auto& attribute : attributes) record.attributes.push_back({attribute.attribute_id, attribute.inc});
  LogOverview overview;
  for (const auto& log : logs) add_log_to_overview(overview, log.log_date, log.log_type, log.finder);
  apply_log_overview(record, std::move(overview));
  apply_needs_maintenance_attribute(record);
}

CacheRecord load_cache_detail(sqlite3* db, std::string_view gc_code) {
  CacheRecord record;
  std::string error;
  if (!query_cache_row(db, gc_code, record, error)) fail("Cache '{}' konnte nicht geladen werden: {}", gc_code, error);
  auto attributes = load_cache_attributes(db, gc_code);
  auto logs = load_cache_logs(db, gc_code);
  complete_cache_record(record, attributes, logs);
  return record;
}

CacheRecord load_cache_detail(app::AppRecord& record, std::string_view gc_code) {
  if (!record.connection) throw Error("Keine aktive Datenbank geöffnet.");
  return load_cache_detail(record.connection->get(), gc_code);
}

}  // namespace trevanto::db

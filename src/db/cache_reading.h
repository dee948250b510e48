// Reading one cache with its attributes, logs and waypoints from the active database.
// Every function expects the caller to hold the AppState mutex; codes are matched exactly as given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "db/cache_record.h"
#include "sqlite/row_reader.h"

namespace trevanto::db {

// Reads the 44-column row of one cache; false with the access layer's message on failure
// ("Query returned no rows" when the code matches no row).
bool query_cache_row(sqlite3* db, std::string_view gc_code, CacheRecord& out, std::string& error);

// Reads the waypoint stored under exactly `code`; false with the access layer's message otherwise
// ("Query returned no rows" when none is).
bool load_waypoint_by_code(sqlite3* db, std::string_view code, WaypointRecord& out, std::string& error);

// The loaders answer an empty list without an open connection and throw Error with the German text.
std::vector<CacheAttributeRecord> load_cache_attributes(app::AppRecord& record, std::string_view gc_code);
std::vector<CacheLogRecord> load_cache_logs(app::AppRecord& record, std::string_view gc_code);
std::vector<WaypointRecord> load_cache_waypoints(app::AppRecord& record, std::string_view gc_code);

// The same, on a given connection (callers inside a transaction of their own).
std::vector<CacheAttributeRecord> load_cache_attributes(sqlite3* db, std::string_view gc_code);
std::vector<CacheLogRecord> load_cache_logs(sqlite3* db, std::string_view gc_code);
std::vector<WaypointRecord> load_cache_waypoints(sqlite3* db, std::string_view gc_code);

// One cache completed with its attributes and log summary; throws Error
// ("Keine aktive Datenbank geöffnet.", "Cache '{}' konnte nicht geladen werden: {}", a loader's text).
CacheRecord load_cache_detail(app::AppRecord& record, std::string_view gc_code);
CacheRecord load_cache_detail(sqlite3* db, std::string_view gc_code);

// The statements of the single-cache reads, prepared once and reused for many codes (exports read
// thousands of caches one by one). Every method throws Error with the German text of its loader.
class CacheLoader {
 public:
  explicit CacheLoader(sqlite3* db) : db_(db) {}

  // The row; false with the access layer's message when it cannot be read or there is none.
  bool row(std::string_view gc_code, CacheRecord& out, std::string& error);
  std::vector<CacheAttributeRecord> attributes(std::string_view gc_code);
  std::vector<CacheLogRecord> logs(std::string_view gc_code);
  std::vector<WaypointRecord> waypoints(std::string_view gc_code);

 private:
  sqlite3* db_;
  sqlite::StmtHandle row_, attributes_, logs_, waypoints_;
};

// Completes a row-read record from already loaded attributes and logs (newest first).
void complete_cache_record(CacheRecord& record, const std::vector<CacheAttributeRecord>& attributes,
                           const std::vector<CacheLogRecord>& logs);

}  // namespace trevanto::db

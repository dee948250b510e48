// The cache records exchanged with the page (cache, log, attribute, waypoint), the log summary that
// gives a cache its recent logs and last dates, the row mappers and the JSON writers of the records.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanto::db {

// Geocaching attribute "Needs maintenance".
inline constexpr std::int64_t kNeedsMaintenanceAttribute = 42;

struct RecentLog {
  std::string log_type;  // as stored
  std::string log_date;  // shortened by add_log_to_overview
  std::string finder;    // as stored
};

struct CacheAttributeSummary {
  std::int64_t attribute_id = 0;
  bool inc = true;
};

struct CacheRecord {
  std::int64_t id = 0;
  std::string gc_code;
  std::optional<std::string> cache_id;
  std::string name;
  std::string cache_type;
  std::string container;
  std::optional<double> difficulty;
  std::optional<double> terrain;
  std::optional<std::int64_t> favorite_points;
  double lat = 0;
  double lon = 0;
  std::optional<double> elevation;
  bool has_corrected_coords = false;
  std::optional<double> orig_lat;
  std::optional<double> orig_lon;
  std::optional<std::string> placed_by;
  std::optional<std::string> owner;
  std::optional<std::string> owner_id;
  std::optional<std::string> placed_date;
  std::optional<std::string> country;
  std::optional<std::string> state;
  bool available = true;
  bool archived = false;
  bool found = false;
  std::optional<std::string> found_date;
  std::optional<std::int64_t> found_log_id;
  std::optional<std::string> short_description;
  bool short_description_html = false;
  std::optional<std::string> long_description;
  bool long_description_html = false;
  std::optional<std::string> encoded_hints;
  std::optional<std::string> url;
  std::optional<std::string> gpx_desc;
  std::optional<std::string> sym;
  std::string imported_at;
  std::uint64_t waypoint_count = 0;
  std::uint64_t log_count = 0;
  std::uint64_t attribute_count = 0;
  std::vector<CacheAttributeSummary> attributes;
  std::optional<std::string> user_data_1;
  std::optional<std::string> user_data_2;
  std::optional<std::string> user_data_3;
  std::optional<std::string> user_data_4;
  bool user_flag = false;
  std::optional<std::string> personal_note;
  std::vector<RecentLog> recent_logs;
  std::optional<std::string> last_found_date;
  std::optional<std::string> last_log_date;
  std::uint64_t consecutive_dnf_count = 0;
  bool has_needs_maintenance = false;
};

// The running summary of one cache's logs, fed newest first.
struct LogOverview {
  std::uint64_t log_count = 0;
  std::vector<RecentLog> recent_logs;  // at most 5
  std::optional<std::string> last_log_date;
  std::optional<std::string> last_found_date;
  std::uint64_t consecutive_dnf_count = 0;
  bool has_needs_maintenance = false;
  bool streak_ended = false;      // a found or maintenance-ending log has been fed
  bool maintenance_done = false;  // a maintenance-ending log has been fed
};

inline constexpr std::size_t kRecentLogLimit = 5;

void add_log_to_overview(LogOverview& overview, std::string_view log_date, std::string_view log_type,
                         std::string_view finder);

// A log date trimmed and cut to its year-month-day part when it has one.
std::string_view normalize_log_date(std::string_view date);

// Takes over the summary's results (log count, recent logs, dates, DNF streak, needs maintenance).
void apply_log_overview(CacheRecord& record, LogOverview&& overview);

// Sets has_needs_maintenance when attribute 42 is set with inc true.
void apply_needs_maintenance_attribute(CacheRecord& record);

struct CacheAttributeRecord {
  std::int64_t id = 0;
  std::string gc_code;
  std::int64_t attribute_id = 0;
  bool inc = true;
  std::string name;
};

struct CacheLogRecord {
  std::int64_t id = 0;
  std::string log_id;
  std::string gc_code;
  std::string log_date;
  std::string log_type;
  std::string finder;
  std::optional<std::string> finder_id;
  std::string text;
  bool encoded = false;
  std::optional<double> log_lat;
  std::optional<double> log_lon;
};

struct WaypointRecord {
  std::int64_t id = 0;
  std::string code;
  std::string parent_gc_code;
  std::string prefix;
  std::string name;
  std::string waypoint_type;
  double lat = 0;
  double lon = 0;
  std::optional<std::string> comment;
  std::optional<std::string> url;
};

// The result columns of a cache row (see cache_fields.h), in the order cache_from_row reads them, selected
// "FROM caches c". The single-cache form counts waypoints, logs and attributes; the list form selects NULL
// for the descriptions and 0 for the counts.
const std::string& cache_row_columns();
const std::string& cache_list_columns();
// The single-cache form with 0 for the counts, for readers that count the lists they load themselves.
const std::string& cache_batch_columns();

// Maps one row of that layout; on failure returns false with the access layer's message.
bool cache_from_row(sqlite3_stmt* row, CacheRecord& out, std::string& error);

// Row mappers of the list loaders (column orders of their statements).
bool attribute_from_row(sqlite3_stmt* row, CacheAttributeRecord& out, std::string& error);
bool log_from_row(sqlite3_stmt* row, CacheLogRecord& out, std::string& error);
bool waypoint_from_row(sqlite3_stmt* row, WaypointRecord& out, std::string& error);

// JSON writers: compact objects, keys in record order, every key written, absent values and
// non-finite numbers as null.
void serialize_cache_detail(const CacheRecord& record, std::string& out);
void serialize_cache_attributes(const std::vector<CacheAttributeSummary>& attributes, std::string& out);
void serialize_recent_logs(const std::vector<RecentLog>& logs, std::string& out);
void serialize_waypoint(const WaypointRecord& record, std::string& out);
void serialize_cache_log(const CacheLogRecord& record, std::string& out);
void serialize_cache_attribute(const CacheAttributeRecord& record, std::string& out);

}  // namespace trevanto::db

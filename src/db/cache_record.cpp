#include "db/cache_record.h"

#include "sqlite/row_reader.h"
#include "util/json_writer.h"
#include "util/utf8_text.h"

namespace trevanto::db {

namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the character of valid UTF-8 `text` starting at byte `pos`; sets `length` to its byte count.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
  auto c = static_cast<unsigned char>(text[pos]);
  std::size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
  if (pos + extra >= text.size()) {
    length = 1;
    return c;
  }
  char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t i = 1; i <= extra; ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  length = extra + 1;
  return cp;
}

// Trims Unicode white space at both ends.
std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 1;
    if (!is_unicode_space(decode_at(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length = 1;
    if (!is_unicode_space(decode_at(text, start, length))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

enum class LogKind { Found, DidNotFind, MaintenanceEnded, NeedsMaintenance, Other };

LogKind classify_log_type(std::string_view type) {
  std::string_view t = trim_unicode(type);
  if (util::istarts_with_ascii(t, "found") || util::iequals_ascii(t, "attended") ||
      util::iequals_ascii(t, "webcam photo taken"))
    return LogKind::Found;
  if (util::iequals_ascii(t, "dnf") || util::iequals_ascii(t, "didnt find it") ||
      util::iequals_ascii(t, "didn't find it"))
    return LogKind::DidNotFind;
  if (util::iequals_ascii(t, "enable listing") || util::iequals_ascii(t, "owner maintenance"))
    return LogKind::MaintenanceEnded;
  if (util::iequals_ascii(t, "needs archived") || util::iequals_ascii(t, "needs maintenance"))
    return LogKind::NeedsMaintenance;
  return LogKind::Other;
}

}  // namespace

std::string_view normalize_log_date(std::string_view date) {
  std::string_view trimmed = trim_unicode(date);
  if (trimmed.size() < 10 || trimmed[4] != '-' || trimmed[7] != '-') return trimmed;
  // A cut inside a multi-byte character would break the text: such a date is kept whole.
  if (trimmed.size() > 10 && (static_cast<unsigned char>(trimmed[10]) & 0xC0) == 0x80) return trimmed;
  return trimmed.substr(0, 10);
}

void add_log_to_overview(LogOverview& overview, std::string_view log_date, std::string_view log_type,
                         std::string_view finder) {
  ++overview.log_count;
  std::string_view date = normalize_log_date(log_date);
  if (!date.empty() && !overview.last_log_date) overview.last_log_date.emplace(date);
  if (overview.recent_logs.size() < kRecentLogLimit)
    overview.recent_logs.push_back({std::string(log_type), std::string(date), std::string(finder)});
  switch (classify_log_type(log_type)) {
    case LogKind::Found:
      if (!overview.last_found_date && !date.empty()) overview.last_found_date.emplace(date);
      overview.streak_ended = true;
      break;
    case LogKind::DidNotFind:
      if (!overview.streak_ended) ++overview.consecutive_dnf_count;
      break;
    case LogKind::MaintenanceEnded:
      overview.streak_ended = true;
      overview.maintenance_done = true;
      break;
    case LogKind::NeedsMaintenance:
      if (!overview.maintenance_done) overview.has_needs_maintenance = true;
      break;
    case LogKind::Other:
      break;
  }
}

void apply_log_overview(CacheRecord& record, LogOverview&& overview) {
  record.log_count = overview.log_count;
  record.recent_logs = std::move(overview.recent_logs);
  record.last_found_date = std::move(overview.last_found_date);
  record.last_log_date = std::move(overview.last_log_date);
  record.consecutive_dnf_count = overview.consecutive_dnf_count;
  record.has_needs_maintenance = overview.has_needs_maintenance;
}

void apply_needs_maintenance_attribute(CacheRecord& record) {
  if (record.has_needs_maintenance) return;
  for (const auto& attribute : record.attributes) {
    if (attribute.attribute_id == kNeedsMaintenanceAttribute && attribute.inc) {
      record.has_needs_maintenance = true;
      return;
    }
  }
}

const char* const kCacheRowColumns =
    "c.id, c.gc_code, c.cache_id, c.name, c.cache_type, c.container, c.difficulty, c.terrain, "
    "c.favorite_points, c.lat, c.lon, c.placed_by, c.owner, c.owner_id, c.placed_date, c.country, c.state, "
    "c.available, c.archived, c.found, c.short_description, c.short_description_html, c.long_description, "
    "c.long_description_html, c.encoded_hints, c.url, c.gpx_desc, c.sym, c.imported_at, "
    "(SELECT COUNT(*) FROM waypoints w WHERE w.parent_gc_code = c.gc_code) AS wp_count, "
    "(SELECT COUNT(*) FROM cache_logs l WHERE l.gc_code = c.gc_code) AS log_count, "
    "(SELECT COUNT(*) FROM cache_attributes a WHERE a.gc_code = c.gc_code) AS attr_count, "
    "c.user_data_1, c.user_data_2, c.user_data_3, c.user_data_4, c.has_corrected_coords, c.orig_lat, "
    "c.orig_lon, c.found_date, c.elevation, c.found_log_id, c.user_flag, c.personal_note";

const char* const kCacheListColumns =
    "c.id, c.gc_code, c.cache_id, c.name, c.cache_type, c.container, c.difficulty, c.terrain, "
    "c.favorite_points, c.lat, c.lon, c.placed_by, c.owner, c.owner_id, c.placed_date, c.country, c.state, "
    "c.available, c.archived, c.found, NULL AS short_description, c.short_description_html, "
    "NULL AS long_description, c.long_description_html, c.encoded_hints, c.url, NULL AS gpx_desc, c.sym, "
    "c.imported_at, 0 AS wp_count, 0 AS log_count, 0 AS attr_count, "
    "c.user_data_1, c.user_data_2, c.user_data_3, c.user_data_4, c.has_corrected_coords, c.orig_lat, "
    "c.orig_lon, c.found_date, c.elevation, c.found_log_id, c.user_flag, c.personal_note";

namespace {

std::uint64_t count_value(sqlite::Row& row, int index) {
  std::int64_t value = row.integer(index);
  return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

}  // namespace

bool cache_from_row(sqlite3_stmt* stmt, CacheRecord& out, std::string& error) {
  sqlite::Row row(stmt);
  CacheRecord r;
  r.id = row.integer(0);
  r.gc_code = row.text(1);
  r.cache_id = row.opt_text(2);
  r.name = row.text(3);
  r.cache_type = row.text(4);
  r.container = row.text(5);
  r.difficulty = row.opt_real(6);
  r.terrain = row.opt_real(7);
  r.favorite_points = row.opt_integer(8);
  r.lat = row.real(9);
  r.lon = row.real(10);
  r.placed_by = row.opt_text(11);
  r.owner = row.opt_text(12);
  r.owner_id = row.opt_text(13);
  r.placed_date = row.opt_text(14);
  r.country = row.opt_text(15);
  r.state = row.opt_text(16);
  r.available = row.flag(17);
  r.archived = row.flag(18);
  r.found = row.flag(19);
  r.short_description = row.opt_text(20);
  r.short_description_html = row.flag(21);
  r.long_description = row.opt_text(22);
  r.long_description_html = row.flag(23);
  r.encoded_hints = row.opt_text(24);
  r.url = row.opt_text(25);
  r.gpx_desc = row.opt_text(26);
  r.sym = row.opt_text(27);
  r.imported_at = row.text(28);
  r.waypoint_count = count_value(row, 29);
  r.log_count = count_value(row, 30);
  r.attribute_count = count_value(row, 31);
  r.user_data_1 = row.opt_text(32);
  r.user_data_2 = row.opt_text(33);
  r.user_data_3 = row.opt_text(34);
  r.user_data_4 = row.opt_text(35);
  r.has_corrected_coords = row.flag(36);
  r.orig_lat = row.opt_real(37);
  r.orig_lon = row.opt_real(38);
  r.found_date = row.opt_text(39);
  r.elevation = row.opt_real(40);
  r.found_log_id = row.opt_integer(41);
  r.user_flag = row.flag(42);
  r.personal_note = row.opt_text(43);
  if (!row.ok()) {
    error = row.error();
    return false;
  }
  out = std::move(r);
  return true;
}

bool attribute_from_row(sqlite3_stmt* stmt, CacheAttributeRecord& out, std::string& error) {
  sqlite::Row row(stmt);
  CacheAttributeRecord r;
  r.id = row.integer(0);
  r.gc_code = row.text(1);
  r.attribute_id = row.integer(2);
  r.inc = row.flag(3);
  r.name = row.text(4);
  if (!row.ok()) {
    error = row.error();
    return false;
  }
  out = std::move(r);
  return true;
}

bool log_from_row(sqlite3_stmt* stmt, CacheLogRecord& out, std::string& error) {
  sqlite::Row row(stmt);
  CacheLogRecord r;
  r.id = row.integer(0);
  r.log_id = row.text(1);
  r.gc_code = row.text(2);
  r.log_date = row.text(3);
  r.log_type = row.text(4);
  r.finder = row.text(5);
  r.finder_id = row.opt_text(6);
  r.text = row.text(7);
  r.encoded = row.flag(8);
  r.log_lat = row.opt_real(9);
  r.log_lon = row.opt_real(10);
  if (!row.ok()) {
    error = row.error();
    return false;
  }
  out = std::move(r);
  return true;
}

bool waypoint_from_row(sqlite3_stmt* stmt, WaypointRecord& out, std::string& error) {
  sqlite::Row row(stmt);
  WaypointRecord r;
  r.id = row.integer(0);
  r.code = row.text(1);
  r.parent_gc_code = row.text(2);
  r.prefix = row.text(3);
  r.name = row.text(4);
  r.waypoint_type = row.text(5);
  r.lat = row.real(6);
  r.lon = row.real(7);
  r.comment = row.opt_text(8);
  r.url = row.opt_text(9);
  if (!row.ok()) {
    error = row.error();
    return false;
  }
  out = std::move(r);
  return true;
}

using namespace jsonw;

void serialize_cache_attributes(const std::vector<CacheAttributeSummary>& attributes, std::string& out) {
  out.push_back('[');
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (i) out.push_back(',');
    out.append("{\"attributeId\":");
    append_int(out, attributes[i].attribute_id);
    out.append(",\"inc\":");
    append_bool(out, attributes[i].inc);
    out.push_back('}');
  }
  out.push_back(']');
}

void serialize_recent_logs(const std::vector<RecentLog>& logs, std::string& out) {
  out.push_back('[');
  for (std::size_t i = 0; i < logs.size(); ++i) {
    if (i) out.push_back(',');
    out.append("{\"logType\":");
    append_string(out, logs[i].log_type);
    out.append(",\"logDate\":");
    append_string(out, logs[i].log_date);
    out.append(",\"finder\":");
    append_string(out, logs[i].finder);
    out.push_back('}');
  }
  out.push_back(']');
}

void serialize_cache_detail(const CacheRecord& r, std::string& out) {
  out.append("{\"id\":");
  append_int(out, r.id);
  append_key(out, "gcCode"), append_string(out, r.gc_code);
  append_key(out, "cacheId"), append_opt_string(out, r.cache_id);
  append_key(out, "name"), append_string(out, r.name);
  append_key(out, "cacheType"), append_string(out, r.cache_type);
  append_key(out, "container"), append_string(out, r.container);
  append_key(out, "difficulty"), append_opt_real(out, r.difficulty);
  append_key(out, "terrain"), append_opt_real(out, r.terrain);
  append_key(out, "favoritePoints"), append_opt_int(out, r.favorite_points);
  append_key(out, "lat"), append_real(out, r.lat);
  append_key(out, "lon"), append_real(out, r.lon);
  append_key(out, "elevation"), append_opt_real(out, r.elevation);
  append_key(out, "hasCorrectedCoords"), append_bool(out, r.has_corrected_coords);
  append_key(out, "origLat"), append_opt_real(out, r.orig_lat);
  append_key(out, "origLon"), append_opt_real(out, r.orig_lon);
  append_key(out, "placedBy"), append_opt_string(out, r.placed_by);
  append_key(out, "owner"), append_opt_string(out, r.owner);
  append_key(out, "ownerId"), append_opt_string(out, r.owner_id);
  append_key(out, "placedDate"), append_opt_string(out, r.placed_date);
  append_key(out, "country"), append_opt_string(out, r.country);
  append_key(out, "state"), append_opt_string(out, r.state);
  append_key(out, "available"), append_bool(out, r.available);
  append_key(out, "archived"), append_bool(out, r.archived);
  append_key(out, "found"), append_bool(out, r.found);
  append_key(out, "foundDate"), append_opt_string(out, r.found_date);
  append_key(out, "foundLogId"), append_opt_int(out, r.found_log_id);
  append_key(out, "shortDescription"), append_opt_string(out, r.short_description);
  append_key(out, "shortDescriptionHtml"), append_bool(out, r.short_description_html);
  append_key(out, "longDescription"), append_opt_string(out, r.long_description);
  append_key(out, "longDescriptionHtml"), append_bool(out, r.long_description_html);
  append_key(out, "encodedHints"), append_opt_string(out, r.encoded_hints);
  append_key(out, "url"), append_opt_string(out, r.url);
  append_key(out, "gpxDesc"), append_opt_string(out, r.gpx_desc);
  append_key(out, "sym"), append_opt_string(out, r.sym);
  append_key(out, "importedAt"), append_string(out, r.imported_at);
  append_key(out, "waypointCount"), append_uint(out, r.waypoint_count);
  append_key(out, "logCount"), append_uint(out, r.log_count);
  append_key(out, "attributeCount"), append_uint(out, r.attribute_count);
  append_key(out, "attributes"), serialize_cache_attributes(r.attributes, out);
  append_key(out, "userData1"), append_opt_string(out, r.user_data_1);
  append_key(out, "userData2"), append_opt_string(out, r.user_data_2);
  append_key(out, "userData3"), append_opt_string(out, r.user_data_3);
  append_key(out, "userData4"), append_opt_string(out, r.user_data_4);
  append_key(out, "userFlag"), append_bool(out, r.user_flag);
  append_key(out, "personalNote"), append_opt_string(out, r.personal_note);
  append_key(out, "recentLogs"), serialize_recent_logs(r.recent_logs, out);
  append_key(out, "lastFoundDate"), append_opt_string(out, r.last_found_date);
  append_key(out, "lastLogDate"), append_opt_string(out, r.last_log_date);
  append_key(out, "consecutiveDnfCount"), append_uint(out, r.consecutive_dnf_count);
  append_key(out, "hasNeedsMaintenance"), append_bool(out, r.has_needs_maintenance);
  out.push_back('}');
}

void serialize_waypoint(const WaypointRecord& r, std::string& out) {
  out.append("{\"id\":");
  append_int(out, r.id);
  append_key(out, "code"), append_string(out, r.code);
  append_key(out, "parentGcCode"), append_string(out, r.parent_gc_code);
  append_key(out, "prefix"), append_string(out, r.prefix);
  append_key(out, "name"), append_string(out, r.name);
  append_key(out, "waypointType"), append_string(out, r.waypoint_type);
  append_key(out, "lat"), append_real(out, r.lat);
  append_key(out, "lon"), append_real(out, r.lon);
  append_key(out, "comment"), append_opt_string(out, r.comment);
  append_key(out, "url"), append_opt_string(out, r.url);
  out.push_back('}');
}

void serialize_cache_log(const CacheLogRecord& r, std::string& out) {
  out.append("{\"id\":");
  append_int(out, r.id);
  append_key(out, "logId"), append_string(out, r.log_id);
  append_key(out, "gcCode"), append_string(out, r.gc_code);
  append_key(out, "logDate"), append_string(out, r.log_date);
  append_key(out, "logType"), append_string(out, r.log_type);
  append_key(out, "finder"), append_string(out, r.finder);
  append_key(out, "finderId"), append_opt_string(out, r.finder_id);
  append_key(out, "text"), append_string(out, r.text);
  append_key(out, "encoded"), append_bool(out, r.encoded);
  append_key(out, "logLat"), append_opt_real(out, r.log_lat);
  append_key(out, "logLon"), append_opt_real(out, r.log_lon);
  out.push_back('}');
}

void serialize_cache_attribute(const CacheAttributeRecord& r, std::string& out) {
  out.append("{\"id\":");
  append_int(out, r.id);
  append_key(out, "gcCode"), append_string(out, r.gc_code);
  append_key(out, "attributeId"), append_int(out, r.attribute_id);
  append_key(out, "inc"), append_bool(out, r.inc);
  append_key(out, "name"), append_string(out, r.name);
  out.push_back('}');
}

}  // namespace trevanto::db

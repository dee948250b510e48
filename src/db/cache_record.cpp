/*
 * Turns SQLite rows into cache, log, attribute and waypoint records, condenses a cache's logs into
 * a summary and writes the records as JSON. Cache rows and their JSON objects are driven by the
 * field table of cache_fields.h: each field's member pointer is visited and the member's type
 * picks the reader or writer, while the smaller records spell out their columns and keys. For the
 * summary, logs are fed newest first to add_log_to_overview, apply_log_overview moves the result
 * into the record, and apply_needs_maintenance_attribute may then raise the maintenance flag. That
 * order counts, because apply_log_overview overwrites the flag.
 */
#include "db/cache_record.h"

#include <type_traits>
#include <variant>

#include "db/cache_fields.h"
#include "sqlite/row_reader.h"
#include "util/json_writer.h"
#include "util/utf8_text.h"

namespace trevanto::db {

namespace {

// Covers the no-break spaces and the wide blanks besides ASCII white space; the zero-width space
// U+200B lies just past the range ending at 200A and does not count.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the character of valid UTF-8 `text` starting at byte `pos`; sets `length` to its byte count.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
  auto c = static_cast<unsigned char>(text[pos]);
  // The high bits of the lead byte tell how many bytes follow. For C2 A0 extra is 1, and the
  // payload bits 00010 and 100000 join to U+00A0.
  std::size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
  // A sequence cut off by the end of the text counts as one byte, so no index runs past the end
  // and the caller still moves on.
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
    // Decoding only works forwards, so the lead byte of the last character is looked up first: for
    // E3 80 80 (U+3000) start goes back two bytes, and end then drops all three.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length = 1;
    if (!is_unicode_space(decode_at(text, start, length))) break;
    end = start;
  }
  // A view into the argument, valid only as long as the characters behind it.
  return text.substr(begin, end - begin);
}

enum class LogKind { Found, DidNotFind, MaintenanceEnded, NeedsMaintenance, Other };

// Sorts a stored log type by what it means for the summary, ignoring ASCII case and outer white
// space. "found" is matched as a prefix, so "Found it" qualifies; the other names must match in
// full. Anything unknown becomes Other, which changes neither the DNF streak nor the maintenance
// flag.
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
  // Only the length and the two dashes are tested, not the digits: "2024-05-01T12:00:00Z" becomes
  // "2024-05-01", while "1.5.2024" is too short and comes back trimmed but whole.
  if (trimmed.size() < 10 || trimmed[4] != '-' || trimmed[7] != '-') return trimmed;
  // A cut inside a multi-byte character would break the text: such a date is kept whole.
  if (trimmed.size() > 10 && (static_cast<unsigned char>(trimmed[10]) & 0xC0) == 0x80) return trimmed;
  return trimmed.substr(0, 10);
}

// Adds one log to the running summary. Since logs arrive newest first, the first usable date is
// the latest one, and a flag set by an earlier call stands for something newer than the current
// log.
void add_log_to_overview(LogOverview& overview, std::string_view log_date, std::string_view log_type,
                         std::string_view finder) {
  ++overview.log_count;
  std::string_view date = normalize_log_date(log_date);
  if (!date.empty() && !overview.last_log_date) overview.last_log_date.emplace(date);
  // Only the list is capped; log_count goes on counting past the limit.
  if (overview.recent_logs.size() < kRecentLogLimit)
    overview.recent_logs.push_back({std::string(log_type), std::string(date), std::string(finder)});
  switch (classify_log_type(log_type)) {
    case LogKind::Found:
      if (!overview.last_found_date && !date.empty()) overview.last_found_date.emplace(date);
      overview.streak_ended = true;
      break;
    case LogKind::DidNotFind:
      // Counts the DNF logs newer than the last find or maintenance: DNF, DNF, Found, DNF gives 2.
      // A log of kind Other in between does not end the streak.
      if (!overview.streak_ended) ++overview.consecutive_dnf_count;
      break;
    case LogKind::MaintenanceEnded:
      overview.streak_ended = true;
      overview.maintenance_done = true;
      break;
    case LogKind::NeedsMaintenance:
      // A maintenance request counts only when no newer log has ended it; a newer find ends the
      // DNF streak but leaves the request standing.
      if (!overview.maintenance_done) overview.has_needs_maintenance = true;
      break;
    case LogKind::Other:
      break;
  }
}

// Moves the strings and the list out of the overview, which is spent afterwards. The two helper
// flags streak_ended and maintenance_done matter only while logs are fed and are not carried over.
void apply_log_overview(CacheRecord& record, LogOverview&& overview) {
  record.log_count = overview.log_count;
  record.recent_logs = std::move(overview.recent_logs);
  record.last_found_date = std::move(overview.last_found_date);
  record.last_log_date = std::move(overview.last_log_date);
  record.consecutive_dnf_count = overview.consecutive_dnf_count;
  record.has_needs_maintenance = overview.has_needs_maintenance;
}

// Can only raise the flag, never clear it, so a request found in the logs stays. An attribute 42
// with inc false is ignored.
void apply_needs_maintenance_attribute(CacheRecord& record) {
  if (record.has_needs_maintenance) return;
  for (const auto& attribute : record.attributes) {
    if (attribute.attribute_id == kNeedsMaintenanceAttribute && attribute.inc) {
      record.has_needs_maintenance = true;
      return;
    }
  }
}

// The text is built on the first call and kept for the life of the program, so the returned
// reference stays valid; the list and batch forms work alike.
const std::string& cache_row_columns() {
  static const std::string columns = cache_select_columns(false);
  return columns;
}

const std::string& cache_list_columns() {
  static const std::string columns = cache_select_columns(true);
  return columns;
}

const std::string& cache_batch_columns() {
  static const std::string columns = cache_select_columns(false, false);
  return columns;
}

namespace {

// Without the check a negative value would wrap on the cast: -1 would turn into
// 18446744073709551615.
std::uint64_t count_value(sqlite::Row& row, int index) {
  std::int64_t value = row.integer(index);
  return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

}  // namespace

// Reads column 0, 1, 2 and so on into the fields of cache_select_fields, so the statement must
// select its columns in exactly that order. The record is built in a local and moved to `out` only
// on success; on failure `out` keeps its former content.
bool cache_from_row(sqlite3_stmt* stmt, CacheRecord& out, std::string& error) {
  sqlite::Row row(stmt);
  CacheRecord r;
  int index = 0;
  for (const CacheField* field : cache_select_fields()) {
    std::visit(
        [&](auto member) {
          auto& value = r.*member;
          using T = std::remove_reference_t<decltype(value)>;
          // A member type without a branch here would compile, keep its default and still use up a
          // column.
          if constexpr (std::is_same_v<T, std::int64_t>)
            value = row.integer(index);
          else if constexpr (std::is_same_v<T, std::uint64_t>)
            value = count_value(row, index);
          else if constexpr (std::is_same_v<T, bool>)
            value = row.flag(index);
          else if constexpr (std::is_same_v<T, double>)
            value = row.real(index);
          else if constexpr (std::is_same_v<T, std::string>)
            value = row.text(index);
          else if constexpr (std::is_same_v<T, std::optional<std::string>>)
            value = row.opt_text(index);
          else if constexpr (std::is_same_v<T, std::optional<double>>)
            value = row.opt_real(index);
          else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>)
            value = row.opt_integer(index);
        },
        field->member);
    ++index;
  }
  // One check after the last column covers the reads of the whole row.
  if (!row.ok()) {
    error = row.error();
    return false;
  }
  out = std::move(r);
  return true;
}

// Columns are read by position, so a change to the selecting statement must be repeated here; as
// in cache_from_row, `out` is written only on success.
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
  // An empty list gives "[]"; the comma goes before each element but the first, so none trails.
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
  out.push_back('{');
  bool first = true;
  for (const CacheField& field : cache_fields()) {
    append_key(out, field.json, first);
    // Only the first key goes without a leading comma.
    first = false;
    std::visit(
        [&](auto member) {
          const auto& value = r.*member;
          using T = std::remove_cvref_t<decltype(value)>;
          // `value` is a const reference, so const must be stripped from T as well, or none of
          // these comparisons would match.
          if constexpr (std::is_same_v<T, std::int64_t>)
            append_int(out, value);
          else if constexpr (std::is_same_v<T, std::uint64_t>)
            append_uint(out, value);
          else if constexpr (std::is_same_v<T, bool>)
            append_bool(out, value);
          else if constexpr (std::is_same_v<T, double>)
            append_real(out, value);
          else if constexpr (std::is_same_v<T, std::string>)
            append_string(out, value);
          else if constexpr (std::is_same_v<T, std::optional<std::string>>)
            append_opt_string(out, value);
          else if constexpr (std::is_same_v<T, std::optional<double>>)
            append_opt_real(out, value);
          else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>)
            append_opt_int(out, value);
          else if constexpr (std::is_same_v<T, std::vector<CacheAttributeSummary>>)
            serialize_cache_attributes(value, out);
          else
            serialize_recent_logs(value, out);
        },
        field.member);
  }
  out.push_back('}');
}

void serialize_waypoint(const WaypointRecord& r, std::string& out) {
  out.append("{\"id\":");
  append_int(out, r.id);
  // The first key is part of the opening literal, so each key from here on follows another one.
  // The comma operator runs left to right, which puts the key before its value.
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

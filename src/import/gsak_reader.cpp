/*
 * Turns a GSAK SQLite file into one GpxDocument held in memory. The side tables are read first,
 * each in one pass, into maps keyed by cache code and a flat waypoint list; then the Caches rows
 * are stepped and each accepted row moves its attributes, logs and corrected coordinates out of
 * the maps. Optional tables and columns may be missing: they give empty maps or literal
 * placeholders in the SQL. Problems with a side table shorten the result silently, whereas a
 * Caches table that is missing or cannot be queried throws. Field values pass through typed
 * readers that turn unexpected storage classes into defaults.
 */
#include "import/gsak_reader.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "import/text_input.h"
#include "sqlite/sqlite.h"
#include "util/error.h"
#include "util/input_file.h"
#include "util/utf8_text.h"

namespace trevanto::import {
namespace {

using sqlite::Statement;

// A statement, or nullopt when it cannot be prepared (the table or a column is missing).
std::optional<Statement> try_prepare(sqlite3* db, std::string_view sql) {
  try {
    return Statement(db, sql);
  } catch (const sqlite::DbError&) {
    return std::nullopt;
  }
}

// The next row: true, false at the end, nullopt when stepping fails.
std::optional<bool> step_row(Statement& s) {
  try {
    return s.step();
  } catch (const sqlite::DbError&) {
    return std::nullopt;
  }
}

// Reading side-table rows ends at the first failing step.
bool next_row(Statement& s) { return step_row(s).value_or(false); }

// ---- values by kind: a value of another storage class is unreadable and takes the kind's default ----

std::optional<std::string> read_optional_text(const Statement& s, int col) {
  // The storage class is checked before the value is fetched, because SQLite would otherwise
  // convert: an integer 5 would come back as the text "5". Text that is not valid UTF-8 counts as
  // absent as a whole and is not repaired.
  if (s.column_type(col) != SQLITE_TEXT) return std::nullopt;
  std::string value = s.column_text(col);
  if (!util::is_valid_utf8(value)) return std::nullopt;
  return value;
}

// Folds absent into empty, for fields where the caller treats both alike; use read_optional_text
// where the difference matters.
std::string read_text(const Statement& s, int col) { return read_optional_text(s, col).value_or(""); }

bool is_integer(const Statement& s, int col) { return s.column_type(col) == SQLITE_INTEGER; }

std::int64_t read_integer(const Statement& s, int col) {
  return is_integer(s, col) ? s.column_int64(col) : 0;
}

std::optional<std::int64_t> read_optional_integer(const Statement& s, int col) {
  if (!is_integer(s, col)) return std::nullopt;
  return s.column_int64(col);
}

std::optional<double> read_optional_real(const Statement& s, int col) {
  int type = s.column_type(col);
  // Integers are accepted too, since SQLite columns can hold a whole number as INTEGER: a rating
  // stored as 2 reads as 2.0.
  if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) return s.column_double(col);
  return std::nullopt;
}

// Trimmed, absent when empty.
std::optional<std::string> trimmed_or_absent(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string_view t = util::trim_unicode(*value);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::optional<double> real_of(const std::optional<std::string>& value) {
  return value ? gsak_parse_real(*value) : std::nullopt;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && util::ascii_lower(a) == util::ascii_lower(b);
}

// An unknown column list counts as "column missing", which makes caches_sql choose the
// placeholder. Case is ignored because SQLite itself matches column names that way.
bool has_column(const std::optional<std::vector<std::string>>& names, std::string_view column) {
  if (!names) return false;
  for (const auto& name : *names)
    if (equals_ignoring_ascii_case(name, column)) return true;
  return false;
}

bool table_exists(sqlite3* db, std::string_view table) {
  // A failed lookup is treated like a missing table, so the side-table readers simply return
  // nothing.
  return gsak_table_exists(db, table).value_or(false);
}

std::optional<std::vector<std::string>> table_columns(sqlite3* db, std::string_view pragma) {
  auto statement = try_prepare(db, pragma);
  if (!statement) return std::nullopt;
  return gsak_column_names(*statement);
}

// ---- side tables ----

using AttributeMap = std::unordered_map<std::string, std::vector<ImportedAttribute>>;
using LogMap = std::unordered_map<std::string, std::vector<ImportedLog>>;
// The two halves are independent: either may be absent, and read_cache_row then fills just that
// one from the Caches row.
struct BeforeCoordinates {
  std::optional<double> lat, lon;
};
using CorrectedMap = std::unordered_map<std::string, BeforeCoordinates>;

AttributeMap read_attributes(sqlite3* db) {
  AttributeMap map;
  if (!table_exists(db, "Attributes")) return map;
  auto statement = try_prepare(db, "SELECT aCode, aId, aInc FROM Attributes");
  if (!statement) return map;
  Statement& s = *statement;
  while (next_row(s)) {
    auto code = read_optional_text(s, 0);
    // Both numbers must really be integers. A row with a NULL or text in aId or aInc is dropped
    // instead of being read as 0, which would turn an unknown state into "does not apply".
    if (!code || !is_integer(s, 1) || !is_integer(s, 2)) continue;
    std::int64_t id = s.column_int64(1);
    map[*code].push_back(ImportedAttribute{id, s.column_int64(2) != 0, gsak_attribute_name(id)});
  }
  return map;
}

// The column may hold a number or a text. Integer 42 gives "42", integer 0 or below gives no id,
// and the text " 42 " is trimmed to "42".
std::optional<std::string> finder_id_of(const Statement& s, int col) {
  switch (s.column_type(col)) {
    case SQLITE_INTEGER: {
      std::int64_t id = s.column_int64(col);
      if (id < 1) return std::nullopt;
      return std::to_string(id);
    }
    case SQLITE_TEXT:
      return trimmed_or_absent(read_optional_text(s, col));
    default:
      return std::nullopt;
  }
}

LogMap read_logs(sqlite3* db) {
  LogMap map;
  if (!table_exists(db, "Logs")) return map;
  // Both variants deliver the same eleven columns in the same order, so the indexes below hold for
  // either. The LEFT JOIN keeps logs that have no memo row; their text is then NULL and becomes
  // empty.
  const char* sql =
      table_exists(db, "LogMemo")
          ? "SELECT l.lParent, l.lLogId, l.lType, l.lBy, l.lDate, l.lTime, l.lLat, l.lLon, l.lEncoded, "
            "l.lownerid, m.lText FROM Logs l LEFT JOIN LogMemo m ON m.lParent = l.lParent AND m.lLogId = "
            "l.lLogId"
          : "SELECT lParent, lLogId, lType, lBy, lDate, lTime, lLat, lLon, lEncoded, lownerid, '' FROM Logs";
  auto statement = try_prepare(db, sql);
  if (!statement) return map;
  Statement& s = *statement;
  while (next_row(s)) {
    std::string parent = read_text(s, 0);
    // An lLogId that is not an integer reads as 0, so the test for "0" below drops unreadable ids
    // together with real zeros.
    std::string log_id = std::to_string(read_integer(s, 1));
    if (parent.empty() || log_id == "0") continue;
    std::string date = read_text(s, 4), time = read_text(s, 5);
    ImportedLog log;
    log.log_id = std::move(log_id);
    log.gc_code = parent;
    // Date "2024-05-01" and time "12:30:00" give "2024-05-01T12:30:00"; with an empty time the
    // date stands alone, and with an empty date the result is empty even if there is a time.
    log.log_date = !date.empty() && !time.empty()
                       ? fmt::format("{}T{}", util::trim_unicode(date), util::trim_unicode(time))
                       : std::string(util::trim_unicode(date));
    // The trimmed view points into the temporary returned by read_text, so it has to be copied
    // into a string within this same expression. The other fields read this way depend on that
    // too.
    std::string type(util::trim_unicode(read_text(s, 2)));
    if (!type.empty()) log.log_type = std::move(type);
    std::string finder(util::trim_unicode(read_text(s, 3)));
    if (!finder.empty()) log.finder = std::move(finder);
    log.finder_id = finder_id_of(s, 9);
    log.text = read_optional_text(s, 10).value_or("");
    log.encoded = read_integer(s, 8) != 0;
    log.log_lat = gsak_parse_real(read_text(s, 6));
    log.log_lon = gsak_parse_real(read_text(s, 7));
    map[parent].push_back(std::move(log));
  }
  return map;
}

// Waypoints stay a flat list instead of being attached to caches; each one carries its parent's
// code, and the document hands them on separately.
std::vector<ImportedWaypoint> read_waypoints(sqlite3* db) {
  std::vector<ImportedWaypoint> waypoints;
  if (!table_exists(db, "Waypoints")) return waypoints;
  // As with the logs, both variants have the same nine columns, and waypoints without a memo row
  // are kept.
  const char* sql =
      table_exists(db, "WayMemo")
          ? "SELECT w.cParent, w.cCode, w.cPrefix, w.cName, w.cType, w.cLat, w.cLon, m.cComment, m.cUrl "
            "FROM Waypoints w LEFT JOIN WayMemo m ON m.cParent = w.cParent AND m.cCode = w.cCode"
          : "SELECT cParent, cCode, cPrefix, cName, cType, cLat, cLon, '', '' FROM Waypoints";
  auto statement = try_prepare(db, sql);
  if (!statement) return waypoints;
  Statement& s = *statement;
  while (next_row(s)) {
    auto lat = gsak_parse_real(read_text(s, 5));
    auto lon = gsak_parse_real(read_text(s, 6));
    std::string code(util::trim_unicode(read_text(s, 1)));
    std::string parent(util::trim_unicode(read_text(s, 0)));
    // A waypoint needs both coordinates, a code of its own and a parent. Rows lacking one of these
    // are left out and do not add to the document's skipped count.
    if (!lat || !lon || code.empty() || parent.empty()) continue;
    ImportedWaypoint w;
    w.code = std::move(code);
    // The parent code is normalised for matching: " gc1abc " becomes "GC1ABC".
    w.parent_gc_code = util::ascii_upper(parent);
    w.prefix = std::string(util::trim_unicode(read_text(s, 2)));
    std::string name(util::trim_unicode(read_text(s, 3)));
    // The fallback must read w.code, because the local code was already moved from above.
    w.name = name.empty() ? w.code : std::move(name);
    std::string type(util::trim_unicode(read_text(s, 4)));
    if (!type.empty()) w.waypoint_type = std::move(type);
    w.lat = *lat;
    w.lon = *lon;
    w.comment = trimmed_or_absent(read_optional_text(s, 7));
    w.url = trimmed_or_absent(read_optional_text(s, 8));
    waypoints.push_back(std::move(w));
  }
  return waypoints;
}

CorrectedMap read_corrected(sqlite3* db) {
  CorrectedMap map;
  if (!table_exists(db, "Corrected")) return map;
  auto statement = try_prepare(db, "SELECT kCode, kBeforeLat, kBeforeLon FROM Corrected");
  if (!statement) return map;
  Statement& s = *statement;
  while (next_row(s)) {
    std::string code(util::trim_unicode(read_text(s, 0)));
    if (code.empty()) continue;
    // A later row with the same code replaces the earlier one. An entry is stored even when
    // neither coordinate can be read, because its mere presence marks the cache as corrected in
    // read_cache_row.
    map[code] = BeforeCoordinates{real_of(read_optional_text(s, 1)), real_of(read_optional_text(s, 2))};
  }
  return map;
}

// ---- the Caches statement ----

std::string caches_sql(sqlite3* db) {
  // Builds a SELECT with 39 columns whose positions never change: a column the file lacks is
  // replaced by a literal, so read_cache_row can use fixed indexes. Columns written out directly
  // in the format text are required; if one is missing, preparing fails and read_gsak_database
  // throws.
  auto columns = table_columns(db, "PRAGMA table_info(Caches)");
  auto optional_column = [&](std::string_view name, std::string_view present, std::string_view absent) {
    return std::string(has_column(columns, name) ? present : absent);
  };
  std::string corrected = optional_column("HasCorrected", "c.HasCorrected", "0");
  std::string lat_original = optional_column("LatOriginal", "c.LatOriginal", "''");
  std::string lon_original = optional_column("LonOriginal", "c.LonOriginal", "''");
  std::string found_date = optional_column("FoundByMeDate", "c.FoundByMeDate", "''");
  // The cast is needed because read_cache_row reads this column as text, and a numeric storage
  // class would be rejected there. A NULL stays NULL and ends as no elevation.
  std::string elevation = optional_column("Elevation", "CAST(c.Elevation AS TEXT)", "''");
  std::string resolution = optional_column("Resolution", "c.Resolution", "''");
  std::string user_flag = optional_column("UserFlag", "c.UserFlag", "0");

  // CacheMemo can exist without GcNote, so the column is looked up separately from the table.
  std::string note = "''";
  if (table_exists(db, "CacheMemo") &&
      has_column(table_columns(db, "PRAGMA table_info(CacheMemo)"), "GcNote"))
    note = "m.GcNote";

  bool memo = table_exists(db, "CacheMemo");
  return fmt::format(
      "SELECT c.Code, c.CacheId, c.Name, c.CacheType, c.Container, c.Difficulty, c.Terrain, c.FavPoints, "
      "c.Latitude, c.Longitude, c.PlacedBy, c.OwnerName, c.OwnerId, c.PlacedDate, c.Country, c.State, "
      "c.Archived, c.TempDisabled, c.Status, c.Found, c.ShortHtm, c.LongHtm, c.Symbol, c.UserData, c.User2, "
      "c.User3, c.User4, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {} FROM {}",
      memo ? "m.ShortDescription" : "''", memo ? "m.LongDescription" : "''", memo ? "m.Hints" : "''",
      memo ? "m.Url" : "''", corrected, lat_original, lon_original, found_date, elevation, resolution,
      user_flag, memo ? note : "''", memo ? "Caches c LEFT JOIN CacheMemo m ON m.Code = c.Code" : "Caches c");
}

// Matches exactly one letter in either case; upper must be an ASCII capital. For 'X' the second
// test computes 88 - 65 + 97 = 120, which is 'x'. The status is not trimmed, so "X " does not
// match.
bool is_single_byte(std::string_view status, char upper) {
  return status.size() == 1 && (status[0] == upper || status[0] == upper - 'A' + 'a');
}

std::optional<double> elevation_of(const std::optional<std::string>& elevation,
                                   const std::optional<std::string>& resolution) {
  auto e = real_of(elevation);
  // Values outside -500 to 9000 are dropped as implausible; both bounds themselves are accepted.
  if (!e || !std::isfinite(*e) || *e < -500 || *e > 9000) return std::nullopt;
  bool has_resolution = resolution && !text::is_blank(*resolution);
  // Zero is ambiguous, so the resolution decides: "0" with a blank resolution means no elevation
  // is known, while "0" with resolution "30" is kept as a real 0. Other heights need no
  // resolution.
  if (!has_resolution && std::fabs(*e) <= 0.000001) return std::nullopt;
  return e;
}

// Keeps just the date part: "2023-07-14T10:00:00" gives "2023-07-14". Anything shorter than ten
// bytes, such as "2023-7-4", and the all-zero date count as not set. The digits are not checked
// further.
std::optional<std::string> found_date_of(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string_view t = util::trim_unicode(*value);
  if (t.size() < 10) return std::nullopt;
  std::string_view date = text::first_chars(t, 10);
  if (date == "0000-00-00") return std::nullopt;
  return std::string(date);
}

template <typename Map>
typename Map::mapped_type take(Map& map, const std::string& key) {
  // Extracting the node moves the list out without copying and frees the map entry. A missing key
  // gives an empty value, and a second Caches row with the same code therefore gets an empty list.
  auto node = map.extract(key);
  if (node.empty()) return {};
  return std::move(node.mapped());
}

// One Caches row, or nullopt when it gives no cache.
std::optional<ImportedCache> read_cache_row(const Statement& s, AttributeMap& attributes, LogMap& logs,
                                            CorrectedMap& corrected) {
  // The column numbers are positions in the SELECT of caches_sql, so the two must be changed
  // together. Code and coordinates are checked before anything is taken from the maps, so a
  // rejected row leaves the side data in place for a later row with the same code.
  ImportedCache c;
  c.gc_code = std::string(util::trim_unicode(read_text(s, 0)));
  if (c.gc_code.empty()) return std::nullopt;
  auto lat = gsak_parse_real(read_text(s, 8));
  auto lon = gsak_parse_real(read_text(s, 9));
  if (!lat || !lon) return std::nullopt;
  c.lat = *lat;
  c.lon = *lon;

  c.cache_id = trimmed_or_absent(read_optional_text(s, 1));
  std::string name(util::trim_unicode(read_text(s, 2)));
  c.name = name.empty() ? c.gc_code : std::move(name);
  c.cache_type = gsak_cache_type_name(read_text(s, 3));
  std::string container(util::trim_unicode(read_text(s, 4)));
  c.container = container.empty() ? "Not chosen" : std::move(container);
  // Ratings of zero or below count as not set and leave the field as it was initialised; the same
  // holds for terrain.
  if (auto d = read_optional_real(s, 5); d && *d > 0) c.difficulty = d;
  if (auto t = read_optional_real(s, 6); t && *t > 0) c.terrain = t;
  // Unlike the ratings, zero is a real value here, and only negative numbers are dropped.
  if (auto fp = read_optional_integer(s, 7); fp && *fp >= 0) c.favorite_points = fp;
  c.placed_by = trimmed_or_absent(read_optional_text(s, 10));
  c.owner = trimmed_or_absent(read_optional_text(s, 11));
  // Must follow both reads above: the owner falls back to the placed-by name when OwnerName is
  // blank or unreadable.
  if (!c.owner) c.owner = c.placed_by;
  c.owner_id = trimmed_or_absent(read_optional_text(s, 12));
  if (auto placed = trimmed_or_absent(read_optional_text(s, 13)))
    c.placed_date = std::string(text::first_chars(*placed, 10));
  c.country = trimmed_or_absent(read_optional_text(s, 14));
  c.state = trimmed_or_absent(read_optional_text(s, 15));

  std::string status = read_text(s, 18);
  // The flag column and the status letter can each mark a cache as archived; one of them is
  // enough.
  c.archived = read_integer(s, 16) != 0 || is_single_byte(status, 'X');
  // Depends on archived being set first, so an archived cache is never available, even with
  // TempDisabled at 0. With both flags at 0 and status "t", the cache is not archived but still
  // unavailable.
  c.available = !c.archived && read_integer(s, 17) == 0 && !is_single_byte(status, 'T');
  c.found = read_integer(s, 19) != 0;
  c.short_description_html = read_integer(s, 20) != 0;
  c.long_description_html = read_integer(s, 21) != 0;
  c.sym = trimmed_or_absent(read_optional_text(s, 22));
  c.user_data_1 = trimmed_or_absent(read_optional_text(s, 23));
  c.user_data_2 = trimmed_or_absent(read_optional_text(s, 24));
  c.user_data_3 = trimmed_or_absent(read_optional_text(s, 25));
  c.user_data_4 = trimmed_or_absent(read_optional_text(s, 26));
  c.short_description = trimmed_or_absent(read_optional_text(s, 27));
  c.long_description = trimmed_or_absent(read_optional_text(s, 28));
  c.encoded_hints = trimmed_or_absent(read_optional_text(s, 29));
  c.url = trimmed_or_absent(read_optional_text(s, 30));

  auto lat_original = real_of(read_optional_text(s, 32));
  auto lon_original = real_of(read_optional_text(s, 33));
  // An entry in the Corrected table takes precedence over the HasCorrected flag, and each
  // coordinate falls back by itself. With a before-latitude of "48.1", a blank before-longitude
  // and LonOriginal "11.5", the original position becomes 48.1 / 11.5. Without an entry, the flag
  // alone marks the correction and both values come from the Caches row.
  if (auto entry = corrected.extract(c.gc_code); !entry.empty()) {
    c.has_corrected_coords = true;
    c.orig_lat = entry.mapped().lat ? entry.mapped().lat : lat_original;
    c.orig_lon = entry.mapped().lon ? entry.mapped().lon : lon_original;
  } else if (read_integer(s, 31) != 0) {
    c.has_corrected_coords = true;
    c.orig_lat = lat_original;
    c.orig_lon = lon_original;
  }
  c.found_date = found_date_of(read_optional_text(s, 34));
  c.elevation = elevation_of(read_optional_text(s, 35), read_optional_text(s, 36));
  c.user_flag = read_integer(s, 37) != 0;
  c.personal_note = trimmed_or_absent(read_optional_text(s, 38));

  c.attributes = take(attributes, c.gc_code);
  c.logs = take(logs, c.gc_code);
  return c;
}

// The decimal exponent of the leading significant digit of a checked number text (0 for zero).
long decimal_magnitude(std::string_view number) {
  // Expects the unsigned text already checked by gsak_parse_real, and works on the characters
  // because the value itself does not fit a double. "12.5e3" has two whole digits, so 2 - 1 + 3 =
  // 4; "0.0025" has two zeros after the point, so -2 - 1 = -3.
  std::size_t e = number.find_first_of("eE");
  std::string_view mantissa = number.substr(0, e);
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = number.substr(e + 1);
    // std::from_chars accepts a leading minus but not a plus.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    // The digits are known to be well formed, so an error here means the exponent does not fit a
    // long. A large substitute keeps its direction and leaves room for adding the digit count
    // without overflow.
    if (ec != std::errc()) exponent = digits.starts_with('-') ? -1000000 : 1000000;
  }
  std::size_t dot = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, dot);
  // Leading zeros do not count: for "007" the first significant digit is at index 2, giving 3 - 2
  // - 1 = 0.
  std::size_t first = whole.find_first_not_of('0');
  if (first != std::string_view::npos) return static_cast<long>(whole.size() - first) - 1 + exponent;
  if (dot == std::string_view::npos) return 0;
  std::string_view fraction = mantissa.substr(dot + 1);
  std::size_t lead = fraction.find_first_not_of('0');
  if (lead == std::string_view::npos) return 0;
  return -static_cast<long>(lead) - 1 + exponent;
}

bool caches_table_exists(sqlite3* db) {
  // Opening a file does not make SQLite read its header, so this is the first query to touch the
  // content. A file that is no database fails here and is reported as lacking the table.
  try {
    Statement check(db, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='Caches')");
    return check.step() && sqlite::row_get_bool(check);
  } catch (const sqlite::DbError&) {
    return false;
  }
}

struct ReadOnlyConnection {
  sqlite3* db = nullptr;
  // SQLite can hand out a handle even when opening fails, so it is closed on that path too; a null
  // handle is a harmless no-op. The connection must be declared before the statements that use it,
  // so that they are destroyed first.
  ~ReadOnlyConnection() { sqlite3_close_v2(db); }
};

}  // namespace

std::optional<bool> gsak_table_exists(sqlite3* db, std::string_view table) {
  try {
    Statement s(db, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1)");
    s.bind(1, table);
    if (!s.step()) return std::nullopt;
    return sqlite::row_get_bool(s);
  } catch (const sqlite::DbError&) {
    return std::nullopt;
  }
}

std::optional<std::vector<std::string>> gsak_column_names(sqlite::Statement& pragma) {
  if (pragma.parameter_count() != 0) return std::nullopt;
  std::vector<std::string> names;
  // The loop ends in two ways: an engaged false means the rows are finished and returns the names,
  // while nullopt means stepping failed. In the second case the names gathered so far are
  // discarded, so callers never see a partial list.
  while (auto row = step_row(pragma)) {
    if (!*row) return names;
    if (auto name = read_optional_text(pragma, 1)) names.push_back(std::move(*name));
  }
  return std::nullopt;
}

std::string gsak_cache_type_name(std::string_view cache_type) {
  std::string_view t = util::trim_unicode(cache_type);
  if (t.empty()) return "Unknown";
  // Only capital letters are translated. "T" gives "Traditional Cache", whereas "t", an unlisted
  // letter such as "K", or a longer text like "Multi-cache" comes back trimmed but otherwise
  // unchanged.
  if (t.size() == 1) {
    switch (t[0]) {
      case 'A':
        return "Project APE Cache";
      case 'B':
        return "Letterbox Hybrid";
      case 'C':
        return "Cache In Trash Out Event";
      case 'D':
        return "Geocaching HQ Celebration";
      case 'E':
        return "Event Cache";
      case 'F':
        return "Community Celebration Event";
      case 'G':
        return "Benchmark";
      case 'H':
        return "Geocaching HQ";
      case 'I':
        return "Wherigo Cache";
      case 'J':
        return "Giga-Event Cache";
      case 'L':
        return "Locationless (Reverse) Cache";
      case 'M':
        return "Multi-cache";
      case 'O':
        return "Other";
      case 'P':
        return "Geocaching HQ Block Party";
      case 'R':
        return "Earthcache";
      case 'T':
        return "Traditional Cache";
      case 'U':
        return "Unknown Cache";
      case 'V':
        return "Virtual Cache";
      case 'W':
        return "Webcam Cache";
      case 'X':
        return "GPS Adventures Exhibit";
      case 'Z':
        return "Mega-Event Cache";
      default:
        break;
    }
  }
  return std::string(t);
}

std::string gsak_attribute_name(std::int64_t id) {
  // The position in the array is the attribute number, so entries must not be removed or
  // reordered. An empty string marks a number without a name, as at 0, 16 and 68.
  static constexpr std::array<std::string_view, 73> kNames = {
      "",
      "Dogs",
      "Access/parking fee",
      "Climbing gear required",
      "Boat required",
      "Scuba gear required",
      "Recommended for kids",
      "Takes less than one hour",
      "Scenic view",
      "Significant hike",
      "Difficult climb",
      "May require wading",
      "May require swimming",
      "Available 24/7",
      "Recommended at night",
      "Available in winter",
      "",
      "Poisonous plants",
      "Dangerous animals",
      "Ticks",
      "Abandoned mine",
      "Cliff/falling rocks",
      "Hunting area",
      "Dangerous area",
      "Wheelchair accessible",
      "Parking nearby",
      "Public transportation nearby",
      "Drinking water nearby",
      "Public restrooms nearby",
      "Telephone nearby",
      "Picnic tables nearby",
      "Camping nearby",
      "Bicycles",
      "Motorcycles",
      "Quads",
      "Off-road vehicles",
      "Snowmobiles",
      "Horses",
      "Campfires",
      "Thorns",
      "Stealth required",
      "Stroller accessible",
      "Needs maintenance",
      "Livestock nearby",
      "Flashlight required",
      "Lost and found tour",
      "Trucks/RVs",
      "Field puzzle",
      "UV light required",
      "May require snowshoes",
      "May require cross country skis",
      "Special tool required",
      "Night cache",
      "Park and grab",
      "Abandoned structure",
      "Short hike (<1 km)",
      "Medium hike (1 km–10 km)",
      "Long hike (>10 km)",
      "Fuel nearby",
      "Food nearby",
      "Wireless beacon",
      "Partnership cache",
      "Seasonal access",
      "Recommended for tourists",
      "Tree climbing required",
      "Yard (private residence)",
      "Teamwork cache",
      "GeoTour",
      "",
      "Bonus cache",
      "Power trail",
      "Challenge cache",
      "Geocaching.com solution checker",
  };
  // The range test comes before the conversion to an unsigned index, so negative ids never reach
  // the array. 13 gives "Available 24/7"; 16, 73 and -1 give "Attribute #16", "Attribute #73" and
  // "Attribute #-1".
  if (id >= 1 && id < static_cast<std::int64_t>(kNames.size()) &&
      !kNames[static_cast<std::size_t>(id)].empty())
    return std::string(kNames[static_cast<std::size_t>(id)]);
  return fmt::format("Attribute #{}", id);
}

std::optional<double> gsak_parse_real(std::string_view raw) {
  // The syntax is checked by hand first, because std::from_chars would also accept "inf" and "nan"
  // and would stop quietly before trailing characters. "5." and ".5" pass; ".", "48,5" and "1e" do
  // not.
  std::string_view t = util::trim_unicode(raw);
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::size_t start = i;
  // Advances i past a run of digits and returns how many there were, so that zero can be told from
  // a valid part.
  auto digits = [&] {
    std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i - from;
  };
  std::size_t whole = digits(), fraction = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    fraction = digits();
  }
  if (whole + fraction == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  // The sign is left out because std::from_chars rejects a plus; it is applied again at the
  // return.
  std::string_view number = t.substr(start);
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (end != number.data() + number.size()) return std::nullopt;
  // The error code does not say in which direction the range was left, hence the look at the
  // magnitude: "1e-400" gives -400 and reads as 0, "1e400" gives 400 and is rejected.
  if (ec == std::errc::result_out_of_range) {
    // Too small a magnitude reads as zero; too large is no usable number.
    if (decimal_magnitude(number) > 0) return std::nullopt;
    value = 0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

GpxDocument read_gsak_database(const std::string& path) {
  struct stat info;
  // A path with an embedded NUL would be cut short by c_str() and name a different file, so it is
  // reported as not found.
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0)
    fail("GSAK-Datei '{}' wurde nicht gefunden.", path);
  if (std::string error; !util::is_regular_file(path, error))
    fail("GSAK-Datenbank '{}' konnte nicht geöffnet werden: {}", path, error);

  ReadOnlyConnection connection;
  int rc = sqlite3_open_v2(path.c_str(), &connection.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // The handle is null when SQLite could not even allocate it; the text then comes from the
    // result code.
    std::string message = connection.db ? sqlite3_errmsg(connection.db) : sqlite3_errstr(rc);
    fail("GSAK-Datenbank '{}' konnte nicht geöffnet werden: {}", path, message);
  }
  sqlite3* db = connection.db;
  sqlite3_extended_result_codes(db, 1);
  // Waits up to five seconds for a lock held by another program before a query fails as busy.
  sqlite3_busy_timeout(db, 5000);
  // The file comes from outside: its schema may not run functions with side effects.
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);

  if (!caches_table_exists(db))
    fail("Die ausgewählte Datei ist keine gültige GSAK-Datenbank (Tabelle 'Caches' fehlt).");

  // The side tables have to be read before the Caches loop, since each cache takes its share from
  // these maps while its row is being read. Entries whose code matches no accepted cache are
  // dropped at the end.
  AttributeMap attributes = read_attributes(db);
  LogMap logs = read_logs(db);
  GpxDocument document;
  document.waypoints = read_waypoints(db);
  CorrectedMap corrected = read_corrected(db);

  // The optional lets the statement be built inside the try block and still outlive it. As it is
  // declared after the connection, it is finalised before the connection closes.
  std::optional<Statement> caches;
  try {
    caches.emplace(db, caches_sql(db));
  } catch (const sqlite::DbError& e) {
    fail("Fehler beim Lesen der GSAK-Tabelle 'Caches': {}", e.what());
  }
  if (caches->parameter_count() != 0)
    fail("Fehler beim Auslesen der GSAK-Caches: {}", "die Abfrage erwartet Parameter");
  for (;;) {
    auto row = step_row(*caches);
    if (!row) {  // a row that cannot be stepped counts as skipped and ends the reading
      // Caches read so far are kept. If stepping fails after 100 good rows, the result holds those
      // 100 and one skipped, however many rows were left.
      ++document.skipped;
      break;
    }
    if (!*row) break;
    // No cache means a blank code or an unusable coordinate; such a row is counted and reading
    // goes on with the next.
    auto cache = read_cache_row(*caches, attributes, logs, corrected);
    if (cache)
      document.caches.push_back(std::move(*cache));
    else
      ++document.skipped;
  }
  return document;
}

}  // namespace trevanto::import

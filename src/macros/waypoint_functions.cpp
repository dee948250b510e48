// waypoints, add_waypoint, set_waypoint, delete_waypoint: the additional waypoints of a cache.
#include <fmt/format.h>

#include <cmath>

#include "macros/script_api.h"
#include "macros/script_functions.h"
#include "util/utf8_text.h"

namespace trevanto::macros {
namespace {

// A missing key, unit and blank text all give nothing; a value of another type throws with the key
// in the message.
std::optional<std::string> text_field(const Map& map, std::string_view key) {
  const Value* value = map_field(map, key);
  return value ? read_text_field(*value, key) : std::nullopt;
}
std::optional<double> number_field(const Map& map, std::string_view key) {
  const Value* value = map_field(map, key);
  return value ? read_number_field(*value, key) : std::nullopt;
}

// Whether a waypoint holds `code` in any letter case; a failing question counts as free.
bool code_taken(MacroContext& context, const std::string& code) {
  try {
    auto& statement = context.statements.get(
        context.db(), "SELECT EXISTS(SELECT 1 FROM waypoints WHERE UPPER(code) = UPPER(?1))");
    statement.bind(1, code);
    bool taken = statement.step() && statement.column_int64(0) != 0;
    statement.reset();
    return taken;
  } catch (const sqlite::DbError&) {
    return false;
  }
}

// Tries the plain code first, then numbered ones. For cache "GC1A2B" and prefix "PK" that is
// "PK1A2B", then "PK1A2B_1" up to "PK1A2B_9999"; if all are taken, it throws in the name of
// `function`.
std::string free_waypoint_code(MacroContext& context, std::string_view function,
                               const std::string& cache_code, const std::string& prefix) {
  // Drops the first two characters of the cache code; a code of two characters or fewer is used
  // whole.
  std::string stem = cache_code.size() > 2 ? cache_code.substr(2) : cache_code;
  std::string lead = prefix.empty() ? "WP" : prefix;
  std::string first = lead + stem;
  if (!code_taken(context, first)) return first;
  for (int n = 1; n <= 9999; ++n) {
    std::string candidate = fmt::format("{}{}_{}", lead, stem, n);
    if (!code_taken(context, candidate)) return candidate;
  }
  script_error_from_text(fmt::format("{}(): Kein freier Wegpunkt-Code.", function));
}

// Gives the parent's code as stored in the waypoint row. A failed query counts as no owner, so it
// does not stop the change itself; the callers then merely have no owner to record.
std::optional<std::string> waypoint_owner(MacroContext& context, const std::string& code) {
  try {
    sqlite::Statement statement(context.db(),
                                "SELECT parent_gc_code FROM waypoints WHERE UPPER(code) = UPPER(?1) LIMIT 1");
    statement.bind(1, code);
    if (statement.step() && statement.column_type(0) == SQLITE_TEXT) return statement.column_text(0);
  } catch (const sqlite::DbError&) {
  }
  return std::nullopt;
}

}  // namespace

// Serves add_waypoint and set_waypoint alike; `function` only names the caller in error texts. The
// checks come before the write, so a refused map leaves the table untouched. Returns the code that
// was written, which a script needs when it was generated.
std::string upsert_waypoint_from_map(MacroContext& context, std::string_view function,
                                     const std::string& cache_code, const Map& map) {
  auto stored = resolve_cache_code(context, cache_code);
  if (!stored)
    script_error_from_text(fmt::format("{}(): Eltern-Cache '{}' existiert nicht.", function, cache_code));
  auto prefix_text = text_field(map, "prefix");
  std::string prefix = prefix_text ? util::ascii_upper(trim_text(*prefix_text)) : std::string();
  auto code_text = text_field(map, "code");
  std::string code = code_text ? util::ascii_upper(trim_text(*code_text)) : std::string();
  // Uses the stored cache code, not the script's spelling. With no prefix the generated code
  // starts with "WP", but the prefix column still receives the empty text.
  if (code.empty()) code = free_waypoint_code(context, function, *stored, prefix);
  auto name = text_field(map, "name");
  auto type = text_field(map, "waypoint_type");
  // A missing or blank coordinate counts as 0, also when the waypoint exists already.
  double lat = number_field(map, "lat").value_or(0.0);
  double lon = number_field(map, "lon").value_or(0.0);
  // The limits themselves are allowed: 90 and -180 pass, 90.5 does not. NaN would slip through
  // these comparisons, but read_number_field has already refused non-finite numbers.
  if (std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0)
    script_error_from_text(
        fmt::format("{}(): Ungültige Wegpunkt-Koordinaten (Lat -90..90, Lon -180..180).", function));
  auto comment = text_field(map, "comment");
  auto url = text_field(map, "url");
  if (url) url = trim_text(*url);
  // Must be read before the upsert, which overwrites parent_gc_code; afterwards the former cache
  // could no longer be found.
  auto previous_owner = waypoint_owner(context, code);
  try {
    // On a conflict the listed columns are replaced, not merged: a map with only "code" and "name"
    // also resets the type to "Waypoint" and the coordinates to 0.
    sqlite::Statement statement(
        context.db(),
        "INSERT INTO waypoints (code, parent_gc_code, prefix, name, waypoint_type, lat, lon, comment, url, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, datetime('now')) ON CONFLICT(code) DO "
        "UPDATE SET "
        "parent_gc_code = excluded.parent_gc_code, prefix = excluded.prefix, name = excluded.name, "
        "waypoint_type = excluded.waypoint_type, lat = excluded.lat, lon = excluded.lon, "
        "comment = excluded.comment, url = excluded.url, updated_at = datetime('now')");
    statement.bind(1, code)
        .bind(2, *stored)
        .bind(3, prefix)
        .bind(4, name ? trim_text(*name) : code)
        .bind(5, type ? trim_text(*type) : std::string("Waypoint"))
        .bind(6, lat)
        .bind(7, lon)
        .bind(8, comment)
        .bind(9, url)
        .run();
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
  // Recorded only after the write succeeded. When a waypoint moves from one cache to another, both
  // codes end up in changed_codes.
  context.changed_codes.insert(*stored);
  // The page refreshes the cache the waypoint moved away from as well.
  if (previous_owner && *previous_owner != *stored) context.changed_codes.insert(*previous_owner);
  return code;
}

namespace {

// Returns false for a blank code or when no row matched; a database failure throws instead. The
// code matches in any ASCII letter case.
bool delete_waypoint(MacroContext& context, std::string_view text) {
  std::string code = trim_text(text);
  if (code.empty()) return false;
  // Looked up first because the row that names the parent is gone after the DELETE.
  auto owner = waypoint_owner(context, code);
  try {
    sqlite::Statement statement(context.db(), "DELETE FROM waypoints WHERE UPPER(code) = UPPER(?1)");
    statement.bind(1, code).run();
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
  // Reports the rows of the latest INSERT, UPDATE or DELETE on the connection, so no other write
  // may come between the DELETE and this call.
  if (sqlite3_changes64(context.db()) == 0) return false;
  if (owner) context.changed_codes.insert(*owner);
  return true;
}

// Returns one map per waypoint, ordered by code, and an empty array when there are none; an
// unknown cache is not an error.
Array waypoints(MacroContext& context, std::string_view code) {
  auto stored = resolve_cache_code(context, code);
  // Without a matching cache row the trimmed, upper-cased input is used, so waypoints whose parent
  // is absent from the caches table can still be found.
  std::string key = stored ? *stored : util::ascii_upper(trim_text(code));
  sqlite::Statement* statement = nullptr;
  try {
    statement =
        &context.statements.get(context.db(),
                                "SELECT code, prefix, name, waypoint_type, lat, lon, comment, url FROM "
                                "waypoints WHERE parent_gc_code = ?1 ORDER BY code ASC");
    statement->bind(1, key);
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
  sqlite3_stmt* raw = statement->get();
  // Same order as the SELECT list, since the loop pairs them by index. The tests on 4, 5 and 6
  // below depend on that order too.
  static constexpr const char* kKeys[] = {"code", "prefix", "name",    "waypoint_type",
                                          "lat",  "lon",    "comment", "url"};
  Array result;
  while (sqlite3_step(raw) == SQLITE_ROW) {
    Map map;
    bool readable = true;
    // The first unreadable column ends the loop, and the whole row is then left out rather than
    // returned with fields missing.
    for (int i = 0; i < 8 && readable; ++i) {
      int type = sqlite3_column_type(raw, i);
      // lat and lon: integers are accepted too and read as floats, so a stored 48 reaches the
      // script as 48.0. NULL or text makes the row unreadable.
      if (i == 4 || i == 5) {
        readable = type == SQLITE_FLOAT || type == SQLITE_INTEGER;
        if (readable) map.emplace(kKeys[i], sqlite3_column_double(raw, i));
        continue;
      }
      // Only comment and url may be NULL and then become empty text; NULL in code, prefix, name or
      // waypoint_type drops the row.
      if (type == SQLITE_NULL && i >= 6) {
        map.emplace(kKeys[i], std::string());
        continue;
      }
      readable = type == SQLITE_TEXT;
      if (!readable) break;
      std::string text(reinterpret_cast<const char*>(sqlite3_column_text(raw, i)),
                       static_cast<std::size_t>(sqlite3_column_bytes(raw, i)));
      readable = util::is_valid_utf8(text);
      map.emplace(kKeys[i], std::move(text));
    }
    if (readable) result.emplace_back(std::move(map));
  }
  // The statement stays in the context's cache, so it is reset for the next call; the texts in
  // `result` are copies and remain valid.
  sqlite3_reset(raw);
  return result;
}

}  // namespace

void register_waypoint_query_function(Engine& engine, const RunCaptures& run) {
  engine.register_function("waypoints", {ParamType::String},
                           [c = run.context](Args a) -> Value { return waypoints(*c, a[0].as_string()); });
}

void register_waypoint_change_functions(Engine& engine, const RunCaptures& run) {
  using P = ParamType;
  auto c = run.context;
  // Both names run the same upsert. Each lambda stores its name as a std::string so that error
  // messages show the function the script called.
  for (const char* name : {"add_waypoint", "set_waypoint"})
    engine.register_function(name, {P::String, P::Map}, [c, function = std::string(name)](Args a) -> Value {
      return upsert_waypoint_from_map(*c, function, a[0].as_string(), map_of(a[1]));
    });
  engine.register_function("delete_waypoint", {P::String},
                           [c](Args a) -> Value { return delete_waypoint(*c, a[0].as_string()); });
}

}  // namespace trevanto::macros

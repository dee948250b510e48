// attributes ... delete_cache: a cache's attributes, hint and logs, and deleting a cache with its rows.
#include <fmt/format.h>

#include <array>
#include <chrono>

#include "macros/script_api.h"
#include "macros/script_functions.h"
#include "util/utf8_text.h"

namespace trevanto::macros {
namespace {

// The position is the attribute id, so entries must not be moved or removed: 1 is "Dogs", 19 is
// "Ticks". Ids 0, 16 and 68 have no name and hold null, which attribute_name_for_id tests for.
constexpr std::array<const char*, 73> kAttributeNames = {
    nullptr,
    "Dogs",
    "Access or parking fee",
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
    nullptr,
    "Poisonous plants",
    "Dangerous animals",
    "Ticks",
    "Abandoned mine",
    "Cliff / falling rocks",
    "Hunting area",
    "Dangerous area",
    "Wheelchair accessible",
    "Parking nearby",
    "Public transit nearby",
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
    "Watch for livestock",
    "Flashlight required",
    "Lost and Found Tour",
    "Trucks / RVs",
    "Field puzzle",
    "UV light required",
    "Snowshoes required",
    "Cross country skis required",
    "Special tool required",
    "Night cache",
    "Park and grab",
    "Abandoned structure",
    "Short hike (< 1 km)",
    "Medium hike (1 km\u201310 km)",
    "Long hike (> 10 km)",
    "Fuel nearby",
    "Food nearby",
    "Wireless beacon",
    "Partnership cache",
    "Seasonal access",
    "Recommended for tourists",
    "Tree climbing required",
    "Front yard (private residence)",
    "Teamwork cache",
    "GeoTour",
    nullptr,
    "Bonus cache",
    "Power trail",
    "Challenge cache",
    "Solution checker",
};

// The code a query uses: the stored one, else the trimmed, upper-cased text.
std::string query_code(MacroContext& context, std::string_view code) {
  // The fallback lets attribute and log rows be found even when the code resolves to no stored
  // cache: " gc12 " is then looked up as "GC12".
  if (auto stored = resolve_cache_code(context, code)) return *stored;
  return util::ascii_upper(trim_text(code));
}

// Fetches a prepared statement from the context's store and turns a failure to prepare it into a
// script error. The statement stays with the context, so callers reset it after reading; left on a
// row, it would keep a read open on the database.
sqlite::Statement& cached(MacroContext& context, std::string_view sql) {
  try {
    return context.statements.get(context.db(), sql);
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
}

// Deletes the child rows first and the cache last. The return value and the records depend on the
// cache row alone, whatever the child deletes did. An unknown code returns false before anything
// is deleted.
bool delete_cache(MacroContext& context, std::string_view code) {
  auto stored = resolve_cache_code(context, code);
  if (!stored) return false;
  // Each child table has its own try block, so a failure in one does not stop the deletes on the
  // others.
  for (const char* sql :
       {"DELETE FROM waypoints WHERE parent_gc_code = ?1", "DELETE FROM cache_attributes WHERE gc_code = ?1",
        "DELETE FROM cache_logs WHERE gc_code = ?1"}) {
    try {
      sqlite::Statement statement(context.db(), sql);
      statement.bind(1, *stored).run();
    } catch (const sqlite::DbError&) {
      // the cache's own delete still runs
    }
  }
  try {
    sqlite::Statement statement(context.db(), "DELETE FROM caches WHERE gc_code = ?1");
    statement.bind(1, *stored).run();
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
  // SQLite reports the row count of the latest completed write, so this must directly follow the
  // delete on caches; another write in between would replace the count.
  if (sqlite3_changes64(context.db()) == 0) return false;
  // The code moves from the changed set to the deleted set, so it is never reported as both by
  // this path. insert_cache_from_map takes it out of the deleted set when the cache is created
  // again.
  context.changed_codes.erase(*stored);
  context.deleted_codes.insert(*stored);
  return true;
}

// Without `inc` only rows with inc = 1 count; with it, rows with exactly that value do. The text
// is tried as typed and then in upper case, without resolving the code first: " gc1a " asks for
// "gc1a", then "GC1A".
bool has_attribute(MacroContext& context, std::string_view code, std::int64_t id, std::optional<bool> inc) {
  std::string trimmed = trim_text(code);
  if (trimmed.empty()) return false;
  auto ask = [&](const std::string& text) {
    try {
      // The two cases need separate SQL because the second has no ?3, and binding a third value to
      // it would fail.
      auto& statement = context.statements.get(
          context.db(),
          inc ? "SELECT 1 FROM cache_attributes WHERE gc_code = ?1 AND attribute_id = ?2 AND inc = ?3 LIMIT 1"
              : "SELECT 1 FROM cache_attributes WHERE gc_code = ?1 AND attribute_id = ?2 AND inc = 1 LIMIT "
                "1");
      statement.bind(1, text).bind(2, id);
      if (inc) statement.bind(3, *inc);
      bool found = statement.step();
      // The answer is saved before the reset, which leaves the shared statement ready for the next
      // call.
      statement.reset();
      return found;
    } catch (const sqlite::DbError&) {
      // A database failure counts as "not found", so this function answers false where
      // attributes() raises a script error on a failed prepare or bind.
      return false;
    }
  };
  if (ask(trimmed)) return true;
  std::string upper = util::ascii_upper(trimmed);
  // The second query is skipped when upper-casing changes nothing, as for "GC1A".
  return upper != trimmed && ask(upper);
}

// Returns one map per attribute, in ascending id order, including those with inc = 0. A code
// without rows gives an empty array.
Array attributes(MacroContext& context, std::string_view code) {
  std::string key = query_code(context, code);
  auto& statement = cached(
      context,
      "SELECT attribute_id, inc, name FROM cache_attributes WHERE gc_code = ?1 ORDER BY attribute_id ASC");
  sqlite3_stmt* raw = statement.get();
  // SQLITE_TRANSIENT makes SQLite copy the key. That matters because the key is a local string
  // while the statement lives on in the context.
  if (sqlite3_bind_text(raw, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    db_error_to_script_error(context.db());
  Array result;
  while (sqlite3_step(raw) == SQLITE_ROW) {
    // Rows with an unexpected storage type are skipped. Without this test SQLite would convert
    // silently, for instance reading a NULL inc as 0.
    if (sqlite3_column_type(raw, 0) != SQLITE_INTEGER || sqlite3_column_type(raw, 1) != SQLITE_INTEGER ||
        sqlite3_column_type(raw, 2) != SQLITE_TEXT)
      continue;
    // The length comes from SQLite rather than from a terminator, so a name with an embedded zero
    // byte is not cut short.
    std::string name(reinterpret_cast<const char*>(sqlite3_column_text(raw, 2)),
                     static_cast<std::size_t>(sqlite3_column_bytes(raw, 2)));
    // One name that is not valid UTF-8 costs only its own row, not the whole result.
    if (!util::is_valid_utf8(name)) continue;
    result.emplace_back(Map{{"attribute_id", static_cast<std::int64_t>(sqlite3_column_int64(raw, 0))},
                            {"inc", sqlite3_column_int64(raw, 1) != 0},
                            {"name", std::move(name)}});
  }
  sqlite3_reset(raw);
  return result;
}

// Returns a cache's logs with the greatest log_date first, compared as text. A row appears only if
// all five columns hold valid UTF-8 text, so a NULL finder hides the log; add_log writes an empty
// string there for that field.
Array logs(MacroContext& context, std::string_view code) {
  std::string key = query_code(context, code);
  auto& statement =
      cached(context,
             "SELECT log_id, log_date, log_type, finder, text FROM cache_logs WHERE gc_code = ?1 "
             "ORDER BY log_date DESC");
  sqlite3_stmt* raw = statement.get();
  if (sqlite3_bind_text(raw, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    db_error_to_script_error(context.db());
  // The order must match the column order of the SELECT, since one index addresses both.
  static constexpr const char* kKeys[] = {"log_id", "log_date", "log_type", "finder", "text"};
  Array result;
  while (sqlite3_step(raw) == SQLITE_ROW) {
    Map map;
    bool readable = true;
    // Stops at the first unreadable column; the half-filled map is then dropped with the row.
    for (int i = 0; i < 5 && readable; ++i) {
      if (sqlite3_column_type(raw, i) != SQLITE_TEXT) {
        readable = false;
        break;
      }
      std::string text(reinterpret_cast<const char*>(sqlite3_column_text(raw, i)),
                       static_cast<std::size_t>(sqlite3_column_bytes(raw, i)));
      readable = util::is_valid_utf8(text);
      map.emplace(kKeys[i], std::move(text));
    }
    if (readable) result.emplace_back(std::move(map));
  }
  sqlite3_reset(raw);
  return result;
}

// Takes the time from SQLite in a fixed-width UTC form, so dates written this way sort correctly
// as text in logs(). If the query fails, the epoch is returned and add_log still has a date to
// store.
std::string now_utc(MacroContext& context) {
  try {
    sqlite::Statement statement(context.db(), "SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now')");
    if (statement.step() && statement.column_type(0) == SQLITE_TEXT) return statement.column_text(0);
  } catch (const sqlite::DbError&) {
  }
  return "1970-01-01T00:00:00Z";
}

// Gives nullopt both for a missing key and for a value that read_text_field reads as no text, so
// add_log applies the same default in either case.
std::optional<std::string> trimmed_field(const Map& map, std::string_view key) {
  const Value* value = map_field(map, key);
  if (!value) return std::nullopt;
  auto text = read_text_field(*value, key);
  if (!text) return std::nullopt;
  return trim_text(*text);
}

// A database failure looks the same as an unknown log. Callers use the answer only to record
// changed caches, so the write itself does not depend on it.
std::optional<std::string> owner_of_log(MacroContext& context, const std::string& log_id) {
  try {
    sqlite::Statement statement(context.db(), "SELECT gc_code FROM cache_logs WHERE log_id = ?1 LIMIT 1");
    statement.bind(1, log_id);
    if (statement.step() && statement.column_type(0) == SQLITE_TEXT) return statement.column_text(0);
  } catch (const sqlite::DbError&) {
  }
  return std::nullopt;
}

// Adds a log, or overwrites the one with the same log_id even if it belongs to another cache. The
// fields are read before the write, so a value refused by one of the readers leaves the table
// untouched.
std::string add_log(MacroContext& context, const std::string& code, const Map& log) {
  auto stored = resolve_cache_code(context, code);
  if (!stored) script_error_from_text(fmt::format("add_log(): Cache '{}' existiert nicht.", code));
  auto log_id = trimmed_field(log, "log_id");
  auto log_date = trimmed_field(log, "log_date");
  auto log_type = trimmed_field(log, "log_type");
  auto finder = trimmed_field(log, "finder");
  auto finder_id = trimmed_field(log, "finder_id");
  std::optional<std::string> text;
  if (const Value* value = map_field(log, "text")) text = read_text_field(*value, "text");
  bool encoded = false;
  if (const Value* value = map_field(log, "encoded")) encoded = read_flag_field(*value, "encoded");
  std::optional<double> log_lat, log_lon;
  if (const Value* value = map_field(log, "log_lat")) log_lat = read_number_field(*value, "log_lat");
  if (const Value* value = map_field(log, "log_lon")) log_lon = read_number_field(*value, "log_lon");
  // Builds an id from the stored code and the clock in microseconds, such as
  // MACRO_GC12_1700000000000000. A clock before 1970 counts as 0, which keeps a minus sign out of
  // the id.
  if (!log_id) {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    log_id = fmt::format("MACRO_{}_{}", *stored, micros < 0 ? 0 : micros);
  }
  if (!log_date) log_date = now_utc(context);
  // Must be read before the write: the conflict branch replaces gc_code, after which the former
  // cache could no longer be found.
  auto previous_owner = owner_of_log(context, *log_id);
  try {
    // On a conflict each column apart from the id is replaced, not merged. Updating a log without
    // giving `finder` therefore empties the stored finder.
    sqlite::Statement statement(
        context.db(),
        "INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, finder_id, text, encoded, "
        "log_lat, "
        "log_lon) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT(log_id) DO UPDATE SET "
        "gc_code = excluded.gc_code, log_date = excluded.log_date, log_type = excluded.log_type, "
        "finder = excluded.finder, finder_id = excluded.finder_id, text = excluded.text, "
        "encoded = excluded.encoded, log_lat = excluded.log_lat, log_lon = excluded.log_lon");
    // The positions follow ?1 to ?10. Type, finder and text get defaults, which keeps them
    // readable for logs(), while finder_id and the two coordinates are bound as optionals.
    statement.bind(1, *log_id)
        .bind(2, *stored)
        .bind(3, *log_date)
        .bind(4, log_type.value_or("Write note"))
        .bind(5, finder.value_or(""))
        .bind(6, finder_id)
        .bind(7, text.value_or(""))
        .bind(8, encoded)
        .bind(9, log_lat)
        .bind(10, log_lon)
        .run();
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
  context.changed_codes.insert(*stored);
  // The page refreshes the cache the log moved away from as well.
  if (previous_owner && *previous_owner != *stored) context.changed_codes.insert(*previous_owner);
  // Returning the id lets the script pass a generated one to delete_log later.
  return *log_id;
}

// Returns false for a blank id or when no row was deleted; a database failure on the delete raises
// a script error instead.
bool delete_log(MacroContext& context, std::string_view id) {
  std::string log_id = trim_text(id);
  if (log_id.empty()) return false;
  // The owner is looked up first because the row that names it is gone after the delete.
  auto owner = owner_of_log(context, log_id);
  try {
    sqlite::Statement statement(context.db(), "DELETE FROM cache_logs WHERE log_id = ?1");
    statement.bind(1, log_id).run();
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
  if (sqlite3_changes64(context.db()) == 0) return false;
  // Without a known owner the delete still counts as a success, but no cache is recorded as
  // changed.
  if (owner) context.changed_codes.insert(*owner);
  return true;
}

// The common path of set_hint, set_attribute and remove_attribute: resolve the code, let the
// caller bind, run, record the cache. With `record_only_changed` a write that touches no row
// returns false and records nothing; otherwise each statement that runs without an error counts as
// a success.
template <typename Bind>
bool write_for_cache(MacroContext& context, std::string_view code, std::string_view sql, Bind bind,
                     bool record_only_changed = false) {
  auto stored = resolve_cache_code(context, code);
  if (!stored) return false;
  try {
    sqlite::Statement statement(context.db(), sql);
    // The callback receives the stored code because its position differs: ?2 in the hint update,
    // ?1 in the attribute statements.
    bind(statement, *stored);
    statement.run();
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
  if (record_only_changed && sqlite3_changes64(context.db()) == 0) return false;
  context.changed_codes.insert(*stored);
  return true;
}

}  // namespace

// Gives a name for any id: 19 is "Ticks", while 16, 73 and -1 give "Attribute #16", "Attribute
// #73" and "Attribute #-1". The range test comes before the cast to an unsigned index.
std::string attribute_name_for_id(std::int64_t id) {
  if (id >= 1 && id < static_cast<std::int64_t>(kAttributeNames.size()) &&
      kAttributeNames[static_cast<std::size_t>(id)])
    return kAttributeNames[static_cast<std::size_t>(id)];
  return fmt::format("Attribute #{}", id);
}

// Registers the functions that only read. They are kept apart from the changing ones so that a
// caller can register either group alone.
void register_cache_attribute_functions(Engine& engine, const RunCaptures& run) {
  using P = ParamType;
  // Each closure keeps its own copy of this pointer, and all of them work on the same context.
  auto c = run.context;
  engine.register_function("attributes", {P::String},
                           [c](Args a) -> Value { return attributes(*c, a[0].as_string()); });
  // The form without a flag asks for inc = 1 only, so an attribute stored with inc = 0 answers
  // false here.
  engine.register_function("has_attribute", {P::String, P::Int}, [c](Args a) -> Value {
    return has_attribute(*c, a[0].as_string(), a[1].as_int(), std::nullopt);
  });
  engine.register_function("has_attribute", {P::String, P::Int, P::Bool}, [c](Args a) -> Value {
    return has_attribute(*c, a[0].as_string(), a[1].as_int(), a[2].as_bool());
  });
  engine.register_function("logs", {P::String}, [c](Args a) -> Value { return logs(*c, a[0].as_string()); });
}

// Registers the functions that write. Apart from delete_cache, they report their work through the
// context's changed_codes.
void register_cache_change_functions(Engine& engine, const RunCaptures& run) {
  using P = ParamType;
  auto c = run.context;
  engine.register_function("add_log", {P::String, P::Map},
                           [c](Args a) -> Value { return add_log(*c, a[0].as_string(), map_of(a[1])); });
  engine.register_function("delete_log", {P::String},
                           [c](Args a) -> Value { return delete_log(*c, a[0].as_string()); });
  engine.register_function("set_hint", {P::String, P::String}, [c](Args a) -> Value {
    const std::string& hint = a[1].as_string();
    return write_for_cache(*c, a[0].as_string(), "UPDATE caches SET encoded_hints = ?1 WHERE gc_code = ?2",
                           [&](sqlite::Statement& s, const std::string& code) {
                             // A blank hint is stored as NULL, so clearing a hint leaves no empty
                             // or space-only text in the column.
                             if (is_blank(hint))
                               s.bind_null(1);
                             else
                               s.bind(1, hint);
                             s.bind(2, code);
                           });
  });
  engine.register_function("set_attribute", {P::String, P::Int, P::Bool}, [c](Args a) -> Value {
    std::int64_t id = a[1].as_int();
    bool inc = a[2].as_bool();
    return write_for_cache(
        *c, a[0].as_string(),
        "INSERT INTO cache_attributes (gc_code, attribute_id, inc, name) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(gc_code, attribute_id) DO UPDATE SET inc = excluded.inc, name = excluded.name",
        [&](sqlite::Statement& s, const std::string& code) {
          // The name is derived from the id on each write, so setting an attribute again also
          // refreshes a stored name that differs from the table.
          s.bind(1, code).bind(2, id).bind(3, inc).bind(4, attribute_name_for_id(id));
        });
  });
  engine.register_function("remove_attribute", {P::String, P::Int}, [c](Args a) -> Value {
    std::int64_t id = a[1].as_int();
    // The final `true` makes removing an attribute the cache does not have return false and leave
    // the cache unrecorded.
    return write_for_cache(
        *c, a[0].as_string(), "DELETE FROM cache_attributes WHERE gc_code = ?1 AND attribute_id = ?2",
        [&](sqlite::Statement& s, const std::string& code) { s.bind(1, code).bind(2, id); }, true);
  });
  engine.register_function("delete_cache", {P::String},
                           [c](Args a) -> Value { return delete_cache(*c, a[0].as_string()); });
}

}  // namespace trevanto::macros

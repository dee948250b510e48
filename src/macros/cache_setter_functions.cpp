// set_user_data ... set_coords: fixed statements that write fields of one cache.
#include <fmt/format.h>

#include <array>
#include <cmath>

#include "macros/script_api.h"
#include "macros/script_functions.h"
#include "util/utf8_text.h"

namespace trevanto::macros {
namespace {

using Param = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// The only column names a slot can put into a statement.
constexpr std::array<const char*, 4> kUserDataColumns = {"user_data_1", "user_data_2", "user_data_3",
                                                         "user_data_4"};

// Maps slot 1 to 4 onto index 0 to 3, so slot 3 gives user_data_3. The range check has to come
// before the array access, and since SQL can't bind a column name, callers format this result
// straight into their statements.
const char* user_data_column(const char* function, std::int64_t slot) {
  if (slot < 1 || slot > 4)
    script_error_from_text(fmt::format("{}(): slot muss zwischen 1 und 4 liegen.", function));
  return kUserDataColumns[static_cast<std::size_t>(slot - 1)];
}

// The type held by the variant picks the bind overload, so a nullptr is bound as NULL and not as
// text.
void bind_param(sqlite::Statement& statement, int index, const Param& param) {
  std::visit([&](const auto& value) { statement.bind(index, value); }, param);
}

// Runs `sql` with `params` and the stored code last; records the code. DbError becomes "DB-Fehler: ".
bool update_cache_row(MacroContext& context, const std::string& code, std::string_view sql,
                      std::initializer_list<Param> params) {
  try {
    auto& statement = context.statements.get(context.db(), sql);
    int index = 1;
    // Parameters take the places from 1 on and the code gets the next one: with two values it is
    // ?3, with none ?1. The WHERE clause of every `sql` passed in has to be numbered to match.
    for (const auto& param : params) bind_param(statement, index++, param);
    statement.bind(index, code);
    statement.run();
    statement.reset();
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
  // Reached only after the statement ran, so a failed update records nothing. Callers pass the
  // code that resolve_cache_code returned, not the script's spelling. The result is always true,
  // since failures leave through the script error.
  context.changed_codes.insert(code);
  return true;
}

// The current text of `column`; NULL and values that are not text count as empty.
std::string current_text(MacroContext& context, const std::string& code, std::string_view sql) {
  try {
    auto& statement = context.statements.get(context.db(), sql);
    statement.bind(1, code);
    std::string text;
    // The text is copied before the reset, which would end the row it is read from.
    if (statement.step() && statement.column_type(0) == SQLITE_TEXT) text = statement.column_text(0);
    statement.reset();
    return text;
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
}

// Writes flags as the integers 0 and 1, the storage class that cache_row_to_script_map requires
// when it reads them back.
std::int64_t bool_int(bool value) { return value ? 1 : 0; }

// Empty text is stored as NULL. Only a length of zero counts, so callers trim first.
Param optional_text_param(std::string text) {
  if (text.empty()) return nullptr;
  return Param(std::move(text));
}

// Both flags are written in one statement, so no reader sees one changed without the other. False
// means that the code is unknown.
bool set_status_flags(MacroContext& context, std::string_view code, bool available, bool archived) {
  auto stored = resolve_cache_code(context, code);
  if (!stored) return false;
  return update_cache_row(context, *stored,
                          "UPDATE caches SET available = ?1, archived = ?2 WHERE gc_code = ?3",
                          {bool_int(available), bool_int(archived)});
}

// Case and surrounding blanks don't matter, so " Archived " works and stores available 0, archived
// 1. The word is checked before the cache is looked up, so a wrong word raises an error even for
// an unknown code.
bool set_status_word(MacroContext& context, std::string_view code, std::string_view word) {
  std::string status = util::ascii_lower(trim_text(word));
  if (status == "active" || status == "available") return set_status_flags(context, code, true, false);
  if (status == "disabled") return set_status_flags(context, code, false, false);
  if (status == "archived") return set_status_flags(context, code, false, true);
  script_error_from_text("set_status(): Status muss \"active\", \"disabled\" oder \"archived\" sein.");
}

bool set_coords_corrected(MacroContext& context, std::string_view code, double lat, double lon,
                          bool corrected) {
  // The comparisons are negated on purpose: every comparison with NaN is false, so NaN fails the
  // test here, where `fabs(lat) > 90.0` would let it pass. The limits themselves are allowed.
  if (!(std::fabs(lat) <= 90.0) || !(std::fabs(lon) <= 180.0))
    script_error_from_text("set_coords(): Ungültige Koordinaten (Lat -90..90, Lon -180..180).");
  auto stored = resolve_cache_code(context, code);
  if (!stored) return false;
  // COALESCE keeps the first originals: from lat 48.0 corrected to 48.1 and then to 48.2, orig_lat
  // stays 48.0. The order of assignments doesn't matter, because SQL evaluates the right-hand
  // sides with the row's values from before the update.
  if (corrected)
    return update_cache_row(
        context, *stored,
        "UPDATE caches SET orig_lat = COALESCE(orig_lat, lat), orig_lon = COALESCE(orig_lon, lon), "
        "lat = ?1, lon = ?2, has_corrected_coords = 1 WHERE gc_code = ?3",
        {lat, lon});
  // Without correction the new position becomes the only one: the flag is cleared and stored
  // originals are dropped.
  return update_cache_row(context, *stored,
                          "UPDATE caches SET lat = ?1, lon = ?2, has_corrected_coords = 0, orig_lat = NULL, "
                          "orig_lon = NULL WHERE gc_code = ?3",
                          {lat, lon});
}

bool set_elevation(MacroContext& context, std::string_view code, const Value& meters) {
  // Stays NULL when the script passes unit, which clears the elevation.
  Param bound = nullptr;
  if (!meters.is_unit()) {
    if (!meters.is_float() && !meters.is_int())
      script_error_from_text("set_elevation(): Höhe muss eine Zahl (Meter) oder () zum Leeren sein.");
    double value = meters.as_float();
    // Infinity and NaN are refused along with values out of range; the test runs on the unrounded
    // number, before the database is touched.
    if (!std::isfinite(value) || value < -500.0 || value > 9000.0)
      script_error_from_text("set_elevation(): Höhe muss zwischen -500 und 9000 Metern liegen.");
    // Rounds to a tenth of a metre: 123.456 becomes 1234.56, then 1235, then 123.5.
    bound = std::round(value * 10.0) / 10.0;
  }
  auto stored = resolve_cache_code(context, code);
  if (!stored) return false;
  return update_cache_row(context, *stored, "UPDATE caches SET elevation = ?1 WHERE gc_code = ?2", {bound});
}

// Reads the old note, joins in memory and writes the whole text back. Both parts are trimmed, so
// "a " and " b" give "a", a line break and "b"; an empty old note adds no leading line break. A
// blank line returns false without a lookup or a write.
bool append_personal_note(MacroContext& context, std::string_view code, std::string_view line) {
  std::string added = trim_text(line);
  if (added.empty()) return false;
  auto stored = resolve_cache_code(context, code);
  if (!stored) return false;
  std::string old =
      trim_text(current_text(context, *stored, "SELECT personal_note FROM caches WHERE gc_code = ?1"));
  std::string note = old.empty() ? added : old + "\n" + added;
  return update_cache_row(context, *stored, "UPDATE caches SET personal_note = ?1 WHERE gc_code = ?2",
                          {std::move(note)});
}

// Unlike append_personal_note, neither the line nor the old text is trimmed when they are joined.
// The slot is checked first, so a wrong one raises an error even if the line is blank.
bool append_user_data(MacroContext& context, std::string_view code, std::int64_t slot,
                      const std::string& line) {
  const char* column = user_data_column("append_user_data", slot);
  if (is_blank(line)) return false;
  auto stored = resolve_cache_code(context, code);
  if (!stored) return false;
  std::string old =
      current_text(context, *stored, fmt::format("SELECT {} FROM caches WHERE gc_code = ?1", column));
  // A blank old value is replaced, not extended, so its spaces don't end up in front of the new
  // line.
  std::string value = is_blank(old) ? line : old + "\n" + line;
  return update_cache_row(context, *stored,
                          fmt::format("UPDATE caches SET {} = ?1 WHERE gc_code = ?2", column),
                          {std::move(value)});
}

bool set_user_data(MacroContext& context, std::string_view code, std::int64_t slot, const std::string& text) {
  const char* column = user_data_column("set_user_data", slot);
  auto stored = resolve_cache_code(context, code);
  if (!stored) return false;
  // Blank text clears the column to NULL; other text is stored with its outer spaces.
  return update_cache_row(context, *stored,
                          fmt::format("UPDATE caches SET {} = ?1 WHERE gc_code = ?2", column),
                          {is_blank(text) ? Param(nullptr) : Param(text)});
}

std::int64_t clear_all_user_flags(MacroContext& context) {
  try {
    std::vector<std::string> codes;
    // The codes have to be collected before the UPDATE, since afterwards no row matches the
    // condition any more. The loop steps the SELECT to its end before anything is written.
    sqlite::Statement select(context.db(), "SELECT gc_code FROM caches WHERE user_flag != 0");
    while (select.step())
      if (select.column_type(0) == SQLITE_TEXT) codes.push_back(select.column_text(0));
    // With no code collected the UPDATE is skipped and nothing is recorded as changed.
    if (codes.empty()) return 0;
    sqlite::Statement update(context.db(), "UPDATE caches SET user_flag = 0 WHERE user_flag != 0");
    update.run();
    // Has to be read right after the UPDATE, because the next write on this connection replaces
    // the count.
    std::int64_t changed = sqlite3_changes64(context.db());
    context.changed_codes.insert(codes.begin(), codes.end());
    return changed;
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
}

// The form without a flag moves only lat and lon; has_corrected_coords and the originals stay as
// they are, whereas set_coords_corrected rewrites the flag in both of its branches.
bool set_plain_coords(MacroContext& context, std::string_view code, double lat, double lon) {
  if (!(std::fabs(lat) <= 90.0) || !(std::fabs(lon) <= 180.0))
    script_error_from_text("set_coords(): Ungültige Koordinaten (Lat -90..90, Lon -180..180).");
  auto stored = resolve_cache_code(context, code);
  if (!stored) return false;
  try {
    sqlite::Statement statement(context.db(), "UPDATE caches SET lat = ?1, lon = ?2 WHERE gc_code = ?3");
    statement.bind(1, lat).bind(2, lon).bind(3, *stored).run();
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
  // Recorded by hand, as this path doesn't go through update_cache_row; without it the run would
  // not list the cache as changed.
  context.changed_codes.insert(*stored);
  return true;
}

// The common sequence: the value is already checked; false for an unknown code.
bool set_field(MacroContext& context, std::string_view code, std::string_view sql, Param value) {
  auto stored = resolve_cache_code(context, code);
  if (!stored) return false;
  return update_cache_row(context, *stored, sql, {std::move(value)});
}

}  // namespace

// set_status and set_coords are each registered twice under one name and differ only in their
// parameter types, so those lists decide which form a script call reaches. Every lambda keeps the
// context alive through its own shared pointer.
void register_cache_setter_functions(Engine& engine, const RunCaptures& run) {
  using P = ParamType;
  auto c = run.context;
  engine.register_function("set_user_data", {P::String, P::Int, P::String}, [c](Args a) -> Value {
    return set_user_data(*c, a[0].as_string(), a[1].as_int(), a[2].as_string());
  });
  engine.register_function("append_user_data", {P::String, P::Int, P::String}, [c](Args a) -> Value {
    return append_user_data(*c, a[0].as_string(), a[1].as_int(), a[2].as_string());
  });
  engine.register_function("set_user_flag", {P::String, P::Bool}, [c](Args a) -> Value {
    return set_field(*c, a[0].as_string(), "UPDATE caches SET user_flag = ?1 WHERE gc_code = ?2",
                     bool_int(a[1].as_bool()));
  });
  engine.register_function("clear_all_user_flags", {},
                           [c](Args) -> Value { return clear_all_user_flags(*c); });
  // The note is trimmed, and text that is blank becomes NULL, which has the same effect as
  // clear_personal_note.
  engine.register_function("set_personal_note", {P::String, P::String}, [c](Args a) -> Value {
    auto stored = resolve_cache_code(*c, a[0].as_string());
    if (!stored) return false;
    return update_cache_row(*c, *stored, "UPDATE caches SET personal_note = ?1 WHERE gc_code = ?2",
                            {optional_text_param(trim_text(a[1].as_string()))});
  });
  engine.register_function("append_personal_note", {P::String, P::String}, [c](Args a) -> Value {
    return append_personal_note(*c, a[0].as_string(), a[1].as_string());
  });
  engine.register_function("clear_personal_note", {P::String}, [c](Args a) -> Value {
    auto stored = resolve_cache_code(*c, a[0].as_string());
    if (!stored) return false;
    // With an empty parameter list the code is bound first, hence ?1 in the WHERE clause.
    return update_cache_row(*c, *stored, "UPDATE caches SET personal_note = NULL WHERE gc_code = ?1", {});
  });
  // Changes only the flag; found_date is left alone and has its own setter.
  engine.register_function("set_found", {P::String, P::Bool}, [c](Args a) -> Value {
    return set_field(*c, a[0].as_string(), "UPDATE caches SET found = ?1 WHERE gc_code = ?2",
                     bool_int(a[1].as_bool()));
  });
  // The text is trimmed but not parsed, and an empty one clears the date to NULL.
  engine.register_function("set_found_date", {P::String, P::String}, [c](Args a) -> Value {
    auto stored = resolve_cache_code(*c, a[0].as_string());
    if (!stored) return false;
    return update_cache_row(*c, *stored, "UPDATE caches SET found_date = ?1 WHERE gc_code = ?2",
                            {optional_text_param(trim_text(a[1].as_string()))});
  });
  engine.register_function("set_status", {P::String, P::Bool, P::Bool}, [c](Args a) -> Value {
    return set_status_flags(*c, a[0].as_string(), a[1].as_bool(), a[2].as_bool());
  });
  engine.register_function("set_status", {P::String, P::String}, [c](Args a) -> Value {
    return set_status_word(*c, a[0].as_string(), a[1].as_string());
  });
  engine.register_function("set_name", {P::String, P::String}, [c](Args a) -> Value {
    std::string name = trim_text(a[1].as_string());
    // Checked before the lookup, so an empty name raises an error even when the code is unknown.
    // set_favorite_points keeps the same order and accepts 0.
    if (name.empty()) script_error_from_text("set_name(): Cache-Name darf nicht leer sein.");
    return set_field(*c, a[0].as_string(), "UPDATE caches SET name = ?1 WHERE gc_code = ?2", std::move(name));
  });
  engine.register_function("set_favorite_points", {P::String, P::Int}, [c](Args a) -> Value {
    if (a[1].as_int() < 0)
      script_error_from_text("set_favorite_points(): Favoritenpunkte dürfen nicht negativ sein.");
    return set_field(*c, a[0].as_string(), "UPDATE caches SET favorite_points = ?1 WHERE gc_code = ?2",
                     a[1].as_int());
  });
  // Declared as Any because the script may pass an int, a float or unit; set_elevation sorts them
  // out and refuses other types itself.
  engine.register_function("set_elevation", {P::String, P::Any},
                           [c](Args a) -> Value { return set_elevation(*c, a[0].as_string(), a[1]); });
  engine.register_function("set_coords", {P::String, P::Float, P::Float, P::Bool}, [c](Args a) -> Value {
    return set_coords_corrected(*c, a[0].as_string(), a[1].as_float(), a[2].as_float(), a[3].as_bool());
  });
  engine.register_function("set_coords", {P::String, P::Float, P::Float}, [c](Args a) -> Value {
    return set_plain_coords(*c, a[0].as_string(), a[1].as_float(), a[2].as_float());
  });
}

}  // namespace trevanto::macros

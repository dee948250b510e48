/*
 * Turns a script's map of cache fields into a single UPDATE on the caches table. Each key is
 * looked up in a fixed table that gives its column, the way to read its value and the range to
 * check. cache_field_assignments collects columns and values as parallel lists, and
 * apply_cache_field_map builds the SET clause from one and binds the other in the same order. An
 * unknown key or a bad value raises a script error before any SQL runs, so a map is written whole
 * or not at all.
 */
#include "macros/cache_field_updater.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "macros/script_api.h"
#include "util/utf8_text.h"

namespace trevanto::macros {
namespace {

// Decides how a value is read and what an empty one means: the Required kinds refuse it, the other
// text and number kinds and Integer store NULL. Text keeps surrounding spaces; TrimmedText and
// RequiredText remove them.
enum class Kind { Ignored, TrimmedText, Text, RequiredText, Number, RequiredNumber, Integer, Flag, Status };
// The range check that follows reading. NotNegative is applied to integers, the four named ranges
// to numbers.
enum class Test { None, Rating, Latitude, Longitude, Elevation, NotNegative };

// Links a script key to its column. The two can differ: "hint" and "encoded_hints" both write
// encoded_hints.
struct FieldKey {
  const char* key;
  // Null for gc_code and status, whose kinds are handled without reading it.
  const char* column;
  Kind kind;
  Test test = Test::None;
};

// Sorted by key; the only column names that reach the statement.
constexpr FieldKey kFieldKeys[] = {
    {"archived", "archived", Kind::Flag},
    {"available", "available", Kind::Flag},
    {"cache_id", "cache_id", Kind::TrimmedText},
    {"cache_type", "cache_type", Kind::RequiredText},
    {"container", "container", Kind::RequiredText},
    {"country", "country", Kind::TrimmedText},
    {"difficulty", "difficulty", Kind::Number, Test::Rating},
    {"elevation", "elevation", Kind::Number, Test::Elevation},
    {"encoded_hints", "encoded_hints", Kind::Text},
    {"favorite_points", "favorite_points", Kind::Integer, Test::NotNegative},
    {"found", "found", Kind::Flag},
    {"found_date", "found_date", Kind::TrimmedText},
    {"found_log_id", "found_log_id", Kind::Integer},
    {"gc_code", nullptr, Kind::Ignored},
    {"gpx_desc", "gpx_desc", Kind::Text},
    {"has_corrected_coords", "has_corrected_coords", Kind::Flag},
    {"hint", "encoded_hints", Kind::Text},
    {"lat", "lat", Kind::RequiredNumber, Test::Latitude},
    {"lon", "lon", Kind::RequiredNumber, Test::Longitude},
    {"long_description", "long_description", Kind::Text},
    {"long_description_html", "long_description_html", Kind::Flag},
    {"name", "name", Kind::RequiredText},
    {"orig_lat", "orig_lat", Kind::Number, Test::Latitude},
    {"orig_lon", "orig_lon", Kind::Number, Test::Longitude},
    {"owner", "owner", Kind::TrimmedText},
    {"owner_id", "owner_id", Kind::TrimmedText},
    {"personal_note", "personal_note", Kind::Text},
    {"placed_by", "placed_by", Kind::TrimmedText},
    {"placed_date", "placed_date", Kind::TrimmedText},
    {"short_description", "short_description", Kind::Text},
    {"short_description_html", "short_description_html", Kind::Flag},
    {"state", "state", Kind::TrimmedText},
    {"status", nullptr, Kind::Status},
    {"sym", "sym", Kind::TrimmedText},
    {"terrain", "terrain", Kind::Number, Test::Rating},
    {"url", "url", Kind::TrimmedText},
    {"user_data_1", "user_data_1", Kind::Text},
    {"user_data_2", "user_data_2", Kind::Text},
    {"user_data_3", "user_data_3", Kind::Text},
    {"user_data_4", "user_data_4", Kind::Text},
    {"user_flag", "user_flag", Kind::Flag},
};

// Null means the key is unknown; cache_field_assignments turns that into an error instead of
// ignoring a misspelt field.
const FieldKey* find_key(std::string_view key) {
  for (const FieldKey& field : kFieldKeys)
    if (key == field.key) return &field;
  return nullptr;
}

// Marked noreturn because the code after a failed check relies on never being reached with a bad
// value.
[[noreturn]] void fail(std::string_view function, std::string_view text) {
  script_error_from_text(fmt::format("{}(): {}", function, text));
}

// Returns the value to store, which for an elevation is not quite the value given. The limits are
// inclusive, and a rating needs no half steps: 2.3 passes.
double tested_number(double value, const FieldKey& field, std::string_view function) {
  switch (field.test) {
    case Test::Rating:
      if (value < 1.0 || value > 5.0)
        fail(function, fmt::format("'{}' muss zwischen 1.0 und 5.0 liegen.", field.key));
      return value;
    case Test::Latitude:
      if (std::fabs(value) > 90.0)
        fail(function, fmt::format("'{}' muss zwischen -90 und 90 liegen.", field.key));
      return value;
    case Test::Longitude:
      if (std::fabs(value) > 180.0)
        fail(function, fmt::format("'{}' muss zwischen -180 und 180 liegen.", field.key));
      return value;
    case Test::Elevation:
      if (value < -500.0 || value > 9000.0)
        fail(function, fmt::format("'{}' muss zwischen -500 und 9000 Metern liegen.", field.key));
      // Rounds to one decimal: 123.456 becomes 1234.56, then 1235, and is stored as 123.5. The
      // range was tested on the unrounded value.
      return std::round(value * 10.0) / 10.0;
    default:
      return value;
  }
}

}  // namespace

// Reads an integer from an int, a float or a string. A unit value or blank text gives nullopt,
// which the caller stores as NULL; any other type is an error.
std::optional<std::int64_t> read_integer_field(const Value& value, std::string_view key) {
  if (value.is_unit()) return std::nullopt;
  if (value.is_int()) return value.as_int();
  if (value.is_float()) {
    double number = std::get<double>(value.data);
    // NaN and infinity are refused first, since neither can be rounded to an integer.
    if (!std::isfinite(number)) script_error_from_text(fmt::format("Feld '{}': Ungültige Ganzzahl.", key));
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    double rounded = std::round(number);
    // As a double this literal is 9223372036854775808, the first value that no longer fits.
    // Capping before the cast is needed because converting a double outside the range is undefined
    // behaviour.
    if (rounded >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
  }
  if (value.is_string()) {
    std::string text = trim_text(value.as_string());
    if (text.empty()) return std::nullopt;
    std::string_view digits = text;
    // The sign is split off here because std::from_chars accepts a minus but no plus; this way
    // "+7" reads as 7.
    bool negative = digits.front() == '-';
    if (negative || digits.front() == '+') digits.remove_prefix(1);
    // Only digits may remain, so "-", "1.5" and "12a" are refused, although the float 1.5 would be
    // rounded.
    bool ok = !digits.empty() &&
              std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    std::int64_t number = 0;
    if (ok) {
      // The minus is put back before parsing so that -9223372036854775808 is accepted; its digits
      // alone would overflow.
      std::string signed_digits = (negative ? "-" : "") + std::string(digits);
      auto [end, ec] =
          std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), number);
      // Text outside the 64-bit range is an error, unlike a float, which is capped.
      ok = ec == std::errc() && end == signed_digits.data() + signed_digits.size();
    }
    if (!ok)
      script_error_from_text(fmt::format("Feld '{}': Ungültige Ganzzahl '{}'.", key, value.as_string()));
    return number;
  }
  script_error_from_text(fmt::format("Feld '{}': Ganzzahl oder () erwartet.", key));
}

// Checks and converts the whole map without touching the database. If two keys write the same
// column, such as hint and encoded_hints, the column is listed twice and SQLite uses the last one.
CacheAssignments cache_field_assignments(const Map& fields, std::string_view function) {
  CacheAssignments out;
  // Adding to both lists together keeps each value at the index of its column, which the binding
  // in apply_cache_field_map depends on.
  auto assign = [&](const char* column, SqlValue value) {
    out.columns.emplace_back(column);
    out.values.push_back(std::move(value));
  };
  for (const auto& [key, value] : fields) {
    const FieldKey* field = find_key(key);
    if (!field) fail(function, fmt::format("Unbekanntes Cache-Feld '{}'.", key));
    switch (field->kind) {
      // The key is accepted because maps for create_cache and upsert_cache carry it, but it never
      // renames a cache.
      case Kind::Ignored:
        break;
      case Kind::TrimmedText:
      case Kind::Text:
      case Kind::RequiredText: {
        auto text = read_text_field(value, key);
        // No text clears an optional column with NULL, while name, cache_type and container must
        // keep a value.
        if (!text) {
          if (field->kind == Kind::RequiredText)
            fail(function, fmt::format("'{}' darf nicht leer sein.", key));
          assign(field->column, nullptr);
        } else {
          assign(field->column, field->kind == Kind::Text ? std::move(*text) : trim_text(*text));
        }
        break;
      }
      case Kind::Number:
      case Kind::RequiredNumber: {
        auto number = read_number_field(value, key);
        if (!number) {
          if (field->kind == Kind::RequiredNumber)
            fail(function, fmt::format("'{}' darf nicht leer sein.", key));
          assign(field->column, nullptr);
        } else {
          assign(field->column, tested_number(*number, *field, function));
        }
        break;
      }
      case Kind::Integer: {
        auto number = read_integer_field(value, key);
        if (number && field->test == Test::NotNegative && *number < 0)
          fail(function, fmt::format("'{}' darf nicht negativ sein.", key));
        // Both branches are wrapped in SqlValue because the conditional needs one common type.
        assign(field->column, number ? SqlValue(*number) : SqlValue(nullptr));
        break;
      }
      case Kind::Flag:
        assign(field->column, std::int64_t{read_flag_field(value, key) ? 1 : 0});
        break;
      // One word sets two columns, ignoring case and surrounding spaces: "Archived" gives
      // available 0 and archived 1. An empty value fails like an unknown word.
      case Kind::Status: {
        auto text = read_text_field(value, key);
        std::string word = text ? util::ascii_lower(trim_text(*text)) : std::string();
        // Both zero already means "disabled", so that word needs no branch of its own.
        std::int64_t available = 0, archived = 0;
        if (word == "active" || word == "available") {
          available = 1;
        } else if (word == "archived") {
          archived = 1;
        } else if (word != "disabled") {
          fail(function, "'status' muss \"active\", \"disabled\" oder \"archived\" sein.");
        }
        // Both columns are written each time, so setting "active" also clears an earlier archived
        // mark.
        assign("available", available);
        assign("archived", archived);
        break;
      }
    }
  }
  return out;
}

// Needs the code exactly as stored, since the WHERE clause compares it unchanged; callers resolve
// it first. Returns the number of rows the UPDATE touched.
std::int64_t apply_cache_field_map(MacroContext& context, const std::string& stored_code, const Map& fields,
                                   std::string_view function) {
  if (fields.empty()) return 0;
  CacheAssignments assignments = cache_field_assignments(fields, function);
  // A map with only gc_code leaves no columns, and an empty SET clause would be a syntax error.
  if (assignments.columns.empty()) return 0;
  std::string set;
  // Joins the names into a text such as "lat = ?, name = ?". Names cannot be bound as parameters,
  // so they come from the fixed table and never from the script's own text.
  for (const auto& column : assignments.columns) set += (set.empty() ? "" : ", ") + column + " = ?";
  try {
    sqlite::Statement statement(context.db(), fmt::format("UPDATE caches SET {} WHERE gc_code = ?", set));
    int index = 1;
    // The visit picks the bind overload for the type each value holds. SQLite counts parameters
    // from 1, so with two values the code below takes position 3.
    for (const auto& value : assignments.values)
      std::visit([&](const auto& v) { statement.bind(index, v); }, value), ++index;
    statement.bind(index, stored_code);
    statement.run();
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
  // Counts matched rows, even if the new values equal the old ones; 0 means no row has this code.
  return sqlite3_changes64(context.db());
}

}  // namespace trevanto::macros

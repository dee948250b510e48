// What the data functions of the macro API share: finding a cache by the code a script names, turning
// database failures into script errors, trimming, and reading the values of maps that scripts pass.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "macros/macro_context.h"
#include "macros/script_value.h"
#include "sqlite/sqlite.h"

namespace trevanto::macros {

// The stored gc_code of the cache that `code` names: exact, then ASCII upper-cased, then case-insensitive.
// A blank code runs no statement. Never fails: a failing lookup counts as no row.
std::optional<std::string> resolve_cache_code(MacroContext& context, std::string_view code);

// "DB-Fehler: {}" with the database's message.
[[noreturn]] void db_error_to_script_error(const std::exception& error);
[[noreturn]] void db_error_to_script_error(sqlite3* db);

// Without Unicode white space at both ends.
std::string trim_text(std::string_view text);
inline bool is_blank(std::string_view text) { return trim_text(text).empty(); }

// Map readers; a missing key gives nothing (the caller's default). Messages begin with "Feld '{}': ".
const Value* map_field(const Map& map, std::string_view key);
// unit and blank text give nothing; other text comes back untrimmed.
std::optional<std::string> read_text_field(const Value& value, std::string_view key);
// bool, or an int (true unless 0).
bool read_flag_field(const Value& value, std::string_view key);
// unit and blank text give nothing; finite floats, ints, decimal text with "," or ".".
std::optional<double> read_number_field(const Value& value, std::string_view key);

// unit to null, non-finite floats to null, maps to objects with sorted keys.
Json script_value_to_json(const Value& value);

// The array of a list-like value (an empty array for an empty map).
inline const Array& list_of(const Value& value) {
  static const Array empty;
  return value.is_array() ? value.as_array() : empty;
}

// A statement's work failed: runs `work` and turns a DbError into "DB-Fehler: ...".
template <typename Work>
auto with_db_errors(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const sqlite::DbError& error) {
    db_error_to_script_error(error);
  }
}

}  // namespace trevanto::macros

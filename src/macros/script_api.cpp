/*
 * Gives the data functions their common ground: it finds the stored code of a cache, raises
 * database failures as script errors and reads single fields of script maps. A lookup tries its
 * queries from the strictest match to the loosest and stops at the first hit. Field reading takes
 * two steps: map_field finds the entry, then a typed reader converts it or throws a ScriptError
 * that names the key.
 */
#include "macros/script_api.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "macros/helper_functions.h"
#include "util/utf8_text.h"

namespace trevanto::macros {
namespace {

constexpr std::string_view kExactCode = "SELECT gc_code FROM caches WHERE gc_code = ?1 LIMIT 1";
constexpr std::string_view kAnyCaseCode =
    "SELECT gc_code FROM caches WHERE UPPER(gc_code) = UPPER(?1) LIMIT 1";

// Returns the code as the row stores it, not as the caller spelled it. No row, a column that is
// not text and a DbError all end as nothing, so resolve_cache_code simply goes on to its next
// query.
std::optional<std::string> lookup_code(MacroContext& context, std::string_view sql, std::string_view code) {
  try {
    auto& statement = context.statements.get(context.db(), sql);
    statement.bind(1, code);
    std::optional<std::string> found;
    if (statement.step() && statement.column_type(0) == SQLITE_TEXT) found = statement.column_text(0);
    // The statement comes from the context's statement cache and will be used again, so it is
    // reset once the text has been copied into `found`.
    statement.reset();
    return found;
  } catch (const sqlite::DbError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> resolve_cache_code(MacroContext& context, std::string_view code) {
  std::string trimmed = trim_text(code);
  if (trimmed.empty()) return std::nullopt;
  if (auto found = lookup_code(context, kExactCode, trimmed)) return found;
  std::string upper = util::ascii_upper(trimmed);
  // "gc1a2b" is tried again as "GC1A2B"; input that is already upper case skips the repeated
  // query.
  if (upper != trimmed)
    if (auto found = lookup_code(context, kExactCode, upper)) return found;
  return lookup_code(context, kAnyCaseCode, trimmed);
}

void db_error_to_script_error(const std::exception& error) {
  script_error_from_text(fmt::format("DB-Fehler: {}", error.what()));
}

void db_error_to_script_error(sqlite3* db) {
  script_error_from_text(fmt::format("DB-Fehler: {}", sqlite3_errmsg(db)));
}

std::string trim_text(std::string_view text) { return std::string(util::trim_unicode(text)); }

// The pointer refers into `map`, so it must not outlive the map or the entry.
const Value* map_field(const Map& map, std::string_view key) {
  auto found = map.find(std::string(key));
  return found == map.end() ? nullptr : &found->second;
}

std::optional<std::string> read_text_field(const Value& value, std::string_view key) {
  if (value.is_unit()) return std::nullopt;
  if (!value.is_string()) script_error_from_text(fmt::format("Feld '{}': Text oder () erwartet.", key));
  if (is_blank(value.as_string())) return std::nullopt;
  return value.as_string();
}

bool read_flag_field(const Value& value, std::string_view key) {
  if (value.is_bool()) return value.as_bool();
  if (value.is_int()) return value.as_int() != 0;
  script_error_from_text(fmt::format("Feld '{}': Boolean (true/false) erwartet.", key));
}

std::optional<double> read_number_field(const Value& value, std::string_view key) {
  if (value.is_unit()) return std::nullopt;
  if (value.is_int()) return static_cast<double>(value.as_int());
  if (value.is_float()) {
    double number = std::get<double>(value.data);
    if (!std::isfinite(number)) script_error_from_text(fmt::format("Feld '{}': Ungültige Zahl.", key));
    return number;
  }
  if (value.is_string()) {
    std::string text = trim_text(value.as_string());
    if (text.empty()) return std::nullopt;
    // "12,5" becomes "12.5". Grouping marks are not removed: "1.234,5" turns into "1.234.5".
    std::replace(text.begin(), text.end(), ',', '.');
    auto number = parse_decimal(text);
    if (!number || !std::isfinite(*number))
      script_error_from_text(fmt::format("Feld '{}': Ungültige Zahl '{}'.", key, value.as_string()));
    return number;
  }
  script_error_from_text(fmt::format("Feld '{}': Zahl oder () erwartet.", key));
}

}  // namespace trevanto::macros

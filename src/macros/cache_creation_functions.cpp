// create_cache and upsert_cache: a new row with defaults, then every field through the field updater.
#include <fmt/format.h>

#include <cmath>

#include "macros/cache_field_updater.h"
#include "macros/script_api.h"
#include "macros/script_functions.h"
#include "util/utf8_text.h"

namespace trevanto::macros {
namespace {

// The map's gc_code, trimmed and upper-cased.
std::string normalised_code(const Map& fields, std::string_view function) {
  // A missing key and a value without text get different messages, so the script's author can tell
  // a forgotten field from an empty one.
  const Value* value = map_field(fields, "gc_code");
  if (!value) script_error_from_text(fmt::format("{}(): Feld 'gc_code' ist erforderlich.", function));
  auto text = read_text_field(*value, "gc_code");
  if (!text) script_error_from_text(fmt::format("{}(): 'gc_code' darf nicht leer sein.", function));
  // Upper-casing here means " gc12 " creates a cache stored as "GC12".
  return util::ascii_upper(trim_text(*text));
}

// Nullopt covers both a missing key and a value read as no text; the insert then uses its default.
std::optional<std::string> trimmed_text(const Map& fields, std::string_view key) {
  const Value* value = map_field(fields, key);
  if (!value) return std::nullopt;
  auto text = read_text_field(*value, key);
  if (!text) return std::nullopt;
  return trim_text(*text);
}

// A key that is absent gives nullopt, while one that is present is judged by read_number_field.
std::optional<double> number(const Map& fields, std::string_view key) {
  const Value* value = map_field(fields, key);
  return value ? read_number_field(*value, key) : std::nullopt;
}

}  // namespace

// Inserts a basic row first and then writes the whole map over it, so values and ranges follow the
// same rules as in update_cache. Returns the normalised code.
std::string insert_cache_from_map(MacroContext& context, const Map& fields, std::string_view function) {
  std::string code = normalised_code(fields, function);
  // Checked before the insert so that the script gets a message naming the alternatives instead of
  // a database error.
  if (resolve_cache_code(context, code))
    script_error_from_text(fmt::format(
        "{}(): Cache '{}' existiert bereits (nutze update_cache oder upsert_cache).", function, code));
  // Without a name the cache is called by its code, so {gc_code: "gc12"} gives a cache named
  // "GC12".
  std::string name = trimmed_text(fields, "name").value_or(code);
  std::string cache_type = trimmed_text(fields, "cache_type").value_or("Traditional Cache");
  std::string container = trimmed_text(fields, "container").value_or("Other");
  double lat = number(fields, "lat").value_or(0.0);
  double lon = number(fields, "lon").value_or(0.0);
  // The comparisons are negated so that NaN is refused too: NaN <= 90.0 is false, whereas a test
  // for > 90.0 would let it pass. The limits themselves are valid.
  if (!(std::fabs(lat) <= 90.0) || !(std::fabs(lon) <= 180.0))
    script_error_from_text(
        fmt::format("{}(): Ungültige Koordinaten (Lat -90..90, Lon -180..180).", function));
  try {
    // A new cache starts as available, not archived and not found; the map can change these in the
    // next step.
    sqlite::Statement statement(
        context.db(),
        "INSERT INTO caches (gc_code, name, cache_type, container, lat, lon, available, "
        "archived, found) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, 0, 0)");
    statement.bind(1, code)
        .bind(2, name)
        .bind(3, cache_type)
        .bind(4, container)
        .bind(5, lat)
        .bind(6, lon)
        .run();
  } catch (const sqlite::DbError& error) {
    script_error_from_text(fmt::format("DB-Fehler beim Erstellen von '{}': {}", code, error.what()));
  }
  // Has to follow the insert, because the updater runs an UPDATE and needs the row to exist.
  apply_cache_field_map(context, code, fields, function);
  // A cache deleted earlier in the run and now created again must leave the deleted set, or it
  // would be listed as both deleted and changed.
  context.deleted_codes.erase(code);
  context.changed_codes.insert(code);
  return code;
}

namespace {

// An existing cache keeps its stored code and each field the map does not mention; the defaults
// apply only when a row is created.
std::string upsert_cache(MacroContext& context, const Map& fields) {
  std::string code = normalised_code(fields, "upsert_cache");
  auto stored = resolve_cache_code(context, code);
  if (!stored) return insert_cache_from_map(context, fields, "upsert_cache");
  apply_cache_field_map(context, *stored, fields, "upsert_cache");
  // Recorded even if the map held nothing but the code and no column was written.
  context.changed_codes.insert(*stored);
  return *stored;
}

}  // namespace

void register_cache_creation_functions(Engine& engine, const RunCaptures& run) {
  using P = ParamType;
  auto c = run.context;
  engine.register_function("create_cache", {P::Map}, [c](Args a) -> Value {
    return insert_cache_from_map(*c, map_of(a[0]), "create_cache");
  });
  // The short form builds the same map a script would pass, so both forms share the checks and
  // defaults.
  engine.register_function("create_cache", {P::String, P::String}, [c](Args a) -> Value {
    return insert_cache_from_map(*c, Map{{"gc_code", a[0]}, {"name", a[1]}}, "create_cache");
  });
  engine.register_function("upsert_cache", {P::Map},
                           [c](Args a) -> Value { return upsert_cache(*c, map_of(a[0])); });
}

}  // namespace trevanto::macros

// update_cache and the one-field setters over the field updater.
#include <fmt/format.h>

#include "macros/cache_field_updater.h"
#include "macros/script_api.h"
#include "macros/script_functions.h"

namespace trevanto::macros {
namespace {

// Resolves, writes the map, records the code: after every success, or with `only_changed` when a row changed.
bool update_fields(MacroContext& context, std::string_view code, const Map& fields, std::string_view function,
                   bool only_changed) {
  // An unknown code returns false before the fields are examined, so a wrong field name raises an
  // error only for an existing cache.
  auto stored = resolve_cache_code(context, code);
  if (!stored) return false;
  // The function name is passed along so that error texts begin with the function the script
  // called.
  std::int64_t changed = apply_cache_field_map(context, *stored, fields, function);
  // With `only_changed`, a map holding just gc_code writes nothing: the count is 0, the cache is
  // not recorded, and the result is still true.
  if (!only_changed || changed > 0) context.changed_codes.insert(*stored);
  return true;
}

}  // namespace

void register_cache_field_functions(Engine& engine, const RunCaptures& run) {
  using P = ParamType;
  auto c = run.context;
  engine.register_function("update_cache", {P::String, P::Map}, [c](Args a) -> Value {
    return update_fields(*c, a[0].as_string(), map_of(a[1]), "update_cache", true);
  });
  // Ties a setter's name to the updater key it writes and to the parameter type the engine
  // accepts.
  struct OneField {
    const char* function;
    const char* key;
    P type;
  };
  // Difficulty and terrain take any type, because the updater reads and range-checks the value
  // itself; the other setters accept strings only.
  const OneField one_fields[] = {
      {"set_cache_type", "cache_type", P::String},
      {"set_container", "container", P::String},
      {"set_difficulty", "difficulty", P::Any},
      {"set_terrain", "terrain", P::Any},
      {"set_owner", "owner", P::String},
      {"set_placed_by", "placed_by", P::String},
      {"set_placed_date", "placed_date", P::String},
      {"set_country", "country", P::String},
      {"set_state", "state", P::String},
      {"set_url", "url", P::String},
  };
  for (const OneField& field : one_fields)
    engine.register_function(
        field.function, {P::String, field.type},
        [c, function = std::string(field.function), key = std::string(field.key)](Args a) -> Value {
          // Wraps the value in a one-entry map, so a setter obeys the same rules as update_cache.
          // Each success records the cache.
          return update_fields(*c, a[0].as_string(), Map{{key, a[1]}}, function, false);
        });
  // "short" gives the function set_short_description and the key short_description; "long" works
  // the same way.
  for (const char* which : {"short", "long"}) {
    std::string function = fmt::format("set_{}_description", which);
    std::string key = fmt::format("{}_description", which);
    // This form leaves the stored HTML flag as it is.
    engine.register_function(function, {P::String, P::String}, [c, function, key](Args a) -> Value {
      return update_fields(*c, a[0].as_string(), Map{{key, a[1]}}, function, false);
    });
    engine.register_function(function, {P::String, P::String, P::Bool}, [c, function, key](Args a) -> Value {
      // Text and flag go into one map and so into one UPDATE, which keeps them from being stored
      // separately.
      return update_fields(*c, a[0].as_string(), Map{{key, a[1]}, {key + "_html", a[2]}}, function, false);
    });
  }
}

}  // namespace trevanto::macros

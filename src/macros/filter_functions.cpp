// list_filter_presets ... clear_selection: what the page shows after the run, and the run's own lists.
#include <fmt/format.h>

#include <cmath>
#include <unordered_set>

#include "macros/script_api.h"
#include "macros/script_functions.h"
#include "util/utf8_text.h"

namespace trevanto::macros {
namespace {

// The trimmed string items, once per ASCII-case-insensitive code, in the order of first occurrence.
std::vector<std::string> normalize_code_list(const Value& list) {
  // The set holds upper-cased keys while the vector keeps the script's spelling: " gc1 ", "GC1",
  // 5, "gc2" gives "gc1", "gc2".
  std::vector<std::string> codes;
  // Anything but an array counts as an empty list, not as an error; as_array is reached only after
  // this check.
  if (!list.is_array()) return codes;
  std::unordered_set<std::string> seen;
  for (const Value& item : list.as_array()) {
    if (!item.is_string()) continue;
    std::string code = trim_text(item.as_string());
    // The empty test runs first, so blank items never enter the set; insert reports false for a
    // code already seen.
    if (code.empty() || !seen.insert(util::ascii_upper(code)).second) continue;
    codes.push_back(std::move(code));
  }
  return codes;
}

// Replaces each code by the form resolve_cache_code returns and silently drops those it cannot
// resolve. The result can therefore be shorter than the script's list, but keeps its order.
std::vector<std::string> resolved_codes(MacroContext& context, const Value& list) {
  std::vector<std::string> codes;
  for (const auto& code : normalize_code_list(list))
    if (auto stored = resolve_cache_code(context, code)) codes.push_back(std::move(*stored));
  return codes;
}

// Renames keys at every depth and leaves values alone: {"rules": [{"radius_km": 5}]} becomes
// {"rules": [{"radiusKm": 5}]}. Recursion ends at scalars, which are returned unchanged.
Json map_nested_filter_keys(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(map_nested_filter_keys(element));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, nested] : value.items()) {
      // Only these three names differ inside nested rules; other keys pass through, so rules
      // already written with the JSON names work too.
      std::string name = key == "log_type"       ? "logType"
                         : key == "radius_km"    ? "radiusKm"
                         : key == "attribute_id" ? "attributeId"
                                                 : key;
      out[name] = map_nested_filter_keys(nested);
    }
    return out;
  }
  return value;
}

// One row of the key table. With mapped set, the value also goes through map_nested_filter_keys;
// otherwise it is stored as converted.
struct KeyMapping {
  const char* script;
  const char* json;
  bool mapped;
};

// Several script names may share one JSON name, as name and name_query do; if a script gives both,
// the one visited later overwrites the other. Script names must stay unique, because the lookup
// does not stop at the first match.
constexpr KeyMapping kFilterKeys[] = {
    {"name", "nameQuery", false},
    {"name_query", "nameQuery", false},
    {"name_operator", "nameOperator", false},
    {"name_rules", "nameRules", true},
    {"name_rule_groups", "nameRuleGroups", true},
    {"owner", "ownerQuery", false},
    {"owner_query", "ownerQuery", false},
    {"region", "regionQuery", false},
    {"region_query", "regionQuery", false},
    {"gc_codes", "gcCodes", false},
    {"found_status", "foundStatus", false},
    {"found_from", "foundFrom", false},
    {"found_to", "foundTo", false},
    {"placed_from", "placedFrom", false},
    {"placed_to", "placedTo", false},
    {"stale_days", "staleDays", false},
    {"min_difficulty", "minDifficulty", false},
    {"max_difficulty", "maxDifficulty", false},
    {"min_terrain", "minTerrain", false},
    {"max_terrain", "maxTerrain", false},
    {"min_favorites", "minFavorites", false},
    {"max_favorites", "maxFavorites", false},
    {"min_elevation", "minElevation", false},
    {"max_elevation", "maxElevation", false},
    {"min_distance_km", "minDistanceKm", false},
    {"max_distance_km", "maxDistanceKm", false},
    {"distance_center_mode", "distanceCenterMode", false},
    {"distance_center_lat", "distanceCenterLat", false},
    {"distance_center_lon", "distanceCenterLon", false},
    {"distance_center_label", "distanceCenterLabel", false},
    {"map_area", "mapArea", true},
    {"only_with_waypoints", "onlyWithWaypoints", false},
    {"only_with_hint", "onlyWithHint", false},
    {"only_corrected_coords", "onlyCorrectedCoords", false},
    {"only_missing_coords", "onlyMissingCoords", false},
    {"only_needs_maintenance", "onlyNeedsMaintenance", false},
    {"only_no_logs", "onlyNoLogs", false},
    {"min_consecutive_dnfs", "minConsecutiveDnfs", false},
    {"last_found_older_than_days", "lastFoundOlderThanDays", false},
    {"user_data_rules", "userDataRules", true},
    {"log_text", "logTextQuery", false},
    {"log_text_query", "logTextQuery", false},
    {"log_text_operator", "logTextOperator", false},
    {"log_type", "logTypeFilter", false},
    {"log_type_filter", "logTypeFilter", false},
    {"log_rule_groups", "logRuleGroups", true},
    {"description_rules", "descriptionRules", true},
    {"description_rule_groups", "descriptionRuleGroups", true},
};

// The filter starts as an object, so an empty script map yields {} and not null. An unset search
// means the script did not mention it, which differs from an empty text.
struct FilterJson {
  Json filter = Json::object();
  std::optional<std::string> search;
};

// Each entry takes one of three routes: search leaves the filter object, description expands into
// a rule, and the rest is stored under its JSON name.
FilterJson filter_map_to_json(const Map& map) {
  FilterJson out;
  for (const auto& [key, value] : map) {
    Json converted = script_value_to_json(value);
    if (key == "search") {
      // A null search clears the text. A value that is neither null nor string, such as 5, leaves
      // search unset and does not reach the filter either.
      if (converted.is_null()) out.search = "";
      if (converted.is_string()) out.search = converted.get<std::string>();
      continue;
    }
    if (key == "description") {
      // Shorthand for a single contains rule over both description fields. Blank or non-string
      // values add no rule; the term keeps its surrounding spaces.
      if (converted.is_string() && !is_blank(converted.get<std::string>()))
        out.filter["descriptionRules"] = Json::array(
            {Json{{"combinator", "and"}, {"field", "both"}, {"operator", "contains"}, {"term", converted}}});
      continue;
    }
    const KeyMapping* mapping = nullptr;
    for (const auto& candidate : kFilterKeys)
      if (key == candidate.script) mapping = &candidate;
    // Unknown keys are kept under their own name, so minTerrain works as well as min_terrain.
    if (mapping)
      out.filter[mapping->json] = mapping->mapped ? map_nested_filter_keys(converted) : converted;
    else
      out.filter[key] = map_nested_filter_keys(converted);
  }
  return out;
}

// The first preset whose name matches without regard to ASCII case wins. Without a match the
// pending action stays untouched and the script gets false.
bool apply_filter_preset(MacroContext& context, std::string_view text) {
  std::string name = trim_text(text);
  if (name.empty()) return false;
  for (const auto& preset : context.filter_presets) {
    if (!util::iequals_ascii(preset.name, name)) continue;
    auto& action = context.filter_action;
    // A preset replaces a custom filter, a code list and a pending clear; search text and
    // selection remain as earlier calls left them.
    action.preset_id = preset.id;
    action.custom_filter.reset();
    action.clear_filter = false;
    action.filter_gc_codes.reset();
    return true;
  }
  return false;
}

// The vector lives outside the try block so that rows read before a database error are still
// returned.
std::vector<std::string> all_codes_in_id_order(MacroContext& context) {
  std::vector<std::string> codes;
  try {
    sqlite::Statement statement(context.db(), "SELECT gc_code FROM caches ORDER BY id");
    while (statement.step())
      if (statement.column_type(0) == SQLITE_TEXT) codes.push_back(statement.column_text(0));
  } catch (const sqlite::DbError&) {
    // the codes read so far
  }
  return codes;
}

}  // namespace

// Converts recursively, choosing the branch per variant alternative at compile time. A new
// alternative without its own branch must be convertible to Json, or this stops compiling.
Json script_value_to_json(const Value& value) {
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Unit>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, double>) {
          // JSON has no NaN or infinity, so both become null.
          return std::isfinite(v) ? Json(v) : Json(nullptr);
        } else if constexpr (std::is_same_v<T, Array>) {
          Json out = Json::array();
          for (const auto& element : v) out.push_back(script_value_to_json(element));
          return out;
        } else if constexpr (std::is_same_v<T, Map>) {
          Json out = Json::object();
          for (const auto& [key, element] : v) out[key] = script_value_to_json(element);
          return out;
        } else {
          return Json(v);
        }
      },
      value.data);
}

// Each lambda copies the context handle and does not refer to run afterwards. Handlers write
// filter_action for the page; those that also change filtered_codes or selected_codes affect what
// the rest of the script sees.
void register_filter_functions(Engine& engine, const RunCaptures& run) {
  using P = ParamType;
  auto c = run.context;
  engine.register_function("list_filter_presets", {}, [c](Args) -> Value {
    Array names;
    for (const auto& preset : c->filter_presets) names.emplace_back(preset.name);
    return names;
  });
  // The engine matches argument types before calling, so as_string needs no check here.
  engine.register_function("apply_filter_preset", {P::String},
                           [c](Args a) -> Value { return apply_filter_preset(*c, a[0].as_string()); });
  engine.register_function("set_filter", {P::Map}, [c](Args a) -> Value {
    FilterJson converted = filter_map_to_json(map_of(a[0]));
    auto& action = c->filter_action;
    action.preset_id.reset();
    action.custom_filter = std::move(converted.filter);
    // Without a search key, text from an earlier set_search survives.
    if (converted.search) action.search_text = std::move(converted.search);
    action.clear_filter = false;
    return true;
  });
  engine.register_function("set_search", {P::String}, [c](Args a) -> Value {
    c->filter_action.search_text = a[0].as_string();
    return true;
  });
  // Page and running script receive the same resolved list. The returned count is taken after
  // duplicates and unresolved codes are gone, so it can be below the length of the argument.
  engine.register_function("set_filter_codes", {P::Array}, [c](Args a) -> Value {
    auto codes = resolved_codes(*c, a[0]);
    auto& action = c->filter_action;
    action.preset_id.reset();
    action.clear_filter = false;
    action.filter_gc_codes = codes;
    c->filtered_codes = codes;
    return static_cast<std::int64_t>(codes.size());
  });
  // The search text is set to empty instead of being left unset, so the clear covers it too. The
  // selection is not affected.
  engine.register_function("clear_filter", {}, [c](Args) -> Value {
    c->filtered_codes = all_codes_in_id_order(*c);
    auto& action = c->filter_action;
    action.preset_id.reset();
    action.custom_filter.reset();
    action.search_text = "";
    action.clear_filter = true;
    action.filter_gc_codes.reset();
    return true;
  });
  engine.register_function("set_selection", {P::Array}, [c](Args a) -> Value {
    auto codes = resolved_codes(*c, a[0]);
    c->filter_action.selection_codes = codes;
    c->selected_codes = codes;
    return static_cast<std::int64_t>(codes.size());
  });
  engine.register_function("clear_selection", {}, [c](Args) -> Value {
    // Stores an empty list, the same state set_selection leaves when no code resolves.
    c->filter_action.selection_codes = std::vector<std::string>{};
    c->selected_codes.clear();
    return true;
  });
}

}  // namespace trevanto::macros

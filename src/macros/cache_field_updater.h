// The shared writer of cache fields from a script's field map: every key read and checked, then one
// UPDATE with the assignments in key order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "macros/macro_context.h"
#include "macros/script_value.h"

namespace trevanto::macros {

// unit and blank text give nothing; ints, finite floats rounded half away from zero (saturating), and
// decimal digit text with an optional sign.
std::optional<std::int64_t> read_integer_field(const Value& value, std::string_view key);

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

struct CacheAssignments {
  std::vector<std::string> columns;  // each written "column = ?"
  std::vector<SqlValue> values;
};

// Reads and checks every entry of `fields` (messages begin with `function` "(): "); writes nothing.
CacheAssignments cache_field_assignments(const Map& fields, std::string_view function);

// One UPDATE of the cache `stored_code` with the map's assignments; the number of changed rows (0 when
// nothing is assigned, and then no statement runs). Script errors for bad entries and database failures.
std::int64_t apply_cache_field_map(MacroContext& context, const std::string& stored_code, const Map& fields,
                                   std::string_view function);

}  // namespace trevanto::macros

// Script values as native functions see them: unit, bool, int, float, string, array and map (text keys in
// key order), the parameter types of registrations, and the error a native function raises.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/json.h"

namespace trevanto::macros {

struct Value;
using Array = std::vector<Value>;
using Map = std::map<std::string, Value>;

struct Unit {
  bool operator==(const Unit&) const = default;
};

// Fields of a map that a script gets only when it first reads one of them (the long texts of cache rows):
// the map holds `row_key`, and `load` answers every one of `names` for that key's value. Throws
// ScriptError.
struct DeferredFields {
  std::string row_key;
  std::vector<std::string> names;
  std::function<Map(const Value& key)> load;
};

// One script value. Arrays and maps are held by value; copies are deep.
struct Value {
  std::variant<Unit, bool, std::int64_t, double, std::string, Array, Map> data;

  Value() = default;
  Value(Unit) {}                                        // NOLINT: implicit by design
  Value(bool b) : data(b) {}                            // NOLINT
  Value(std::int64_t i) : data(i) {}                    // NOLINT
  Value(int i) : data(static_cast<std::int64_t>(i)) {}  // NOLINT
  Value(double d) : data(d) {}                          // NOLINT
  Value(std::string s) : data(std::move(s)) {}          // NOLINT
  Value(std::string_view s) : data(std::string(s)) {}   // NOLINT
  Value(const char* s) : data(std::string(s)) {}        // NOLINT
  Value(Array a) : data(std::move(a)) {}                // NOLINT
  Value(Map m) : data(std::move(m)) {}                  // NOLINT
  // A map whose `deferred` fields are loaded when the script reads one of them.
  Value(Map m, std::shared_ptr<const DeferredFields> fields)
      : data(std::move(m)), deferred(std::move(fields)) {}

  bool is_unit() const { return std::holds_alternative<Unit>(data); }
  bool is_bool() const { return std::holds_alternative<bool>(data); }
  bool is_int() const { return std::holds_alternative<std::int64_t>(data); }
  bool is_float() const { return std::holds_alternative<double>(data); }
  bool is_string() const { return std::holds_alternative<std::string>(data); }
  bool is_array() const { return std::holds_alternative<Array>(data); }
  bool is_map() const { return std::holds_alternative<Map>(data); }

  bool as_bool() const { return std::get<bool>(data); }
  std::int64_t as_int() const { return std::get<std::int64_t>(data); }
  // A float parameter also receives ints; this reads both.
  double as_float() const { return is_int() ? static_cast<double>(as_int()) : std::get<double>(data); }
  const std::string& as_string() const { return std::get<std::string>(data); }
  const Array& as_array() const { return std::get<Array>(data); }
  const Map& as_map() const { return std::get<Map>(data); }
  std::string& as_string() { return std::get<std::string>(data); }
  Array& as_array() { return std::get<Array>(data); }
  Map& as_map() { return std::get<Map>(data); }

  bool operator==(const Value& other) const { return data == other.data; }

  std::shared_ptr<const DeferredFields> deferred;  // for a map: fields not loaded yet
};

// An empty table nested in an argument arrives as an empty array; it counts as an empty map as well.
inline bool is_map_like(const Value& value) {
  return value.is_map() || (value.is_array() && value.as_array().empty());
}
inline bool is_list_like(const Value& value) {
  return value.is_array() || (value.is_map() && value.as_map().empty());
}
// The map of a map-like value (an empty map for an empty array).
const Map& map_of(const Value& value);

// The parameter types of a registration. A float parameter accepts an int, an int parameter an integral
// float; an empty table is an array and a map alike; any takes every value unchanged.
enum class ParamType { String, Int, Float, Bool, Array, Map, Any };

std::string_view param_type_name(ParamType type);

// The arguments of one call, in registered order and already of the registered types.
using Args = std::span<const Value>;

// The error of a native function: a plain message that scripts can catch.
class ScriptError : public std::runtime_error {
 public:
  explicit ScriptError(std::string message) : std::runtime_error(std::move(message)) {}
};

// The script error that carries `text` unchanged.
[[noreturn]] inline void script_error_from_text(std::string text) { throw ScriptError(std::move(text)); }

// null to unit, bool, integers within the signed 64-bit range to int, other numbers to float, text,
// arrays and objects element by element.
Value json_to_script_value(const Json& json);

// The engine's display text of a value: unit the empty text, floats as Lua writes them ("2.0", "0.1",
// "1e+20"), arrays and maps in a bracketed form.
std::string display_text(const Value& value);

// Lua's text form of a float ("%.14g", with ".0" when it reads as an integer).
std::string float_display_text(double value);

}  // namespace trevanto::macros

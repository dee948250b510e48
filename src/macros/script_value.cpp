/*
 * Converts JSON into script values and script values into display text. Both directions recurse
 * through arrays and maps, so nesting depth is also call depth. Since Map is sorted by key, the
 * text of a map does not depend on the order in which its entries were inserted.
 */
#include "macros/script_value.h"

#include <cstring>

namespace trevanto::macros {

Value json_to_script_value(const Json& json) {
  switch (json.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return Value();
    case Json::value_t::boolean:
      return Value(json.get<bool>());
    case Json::value_t::number_integer:
      return Value(json.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto n = json.get<std::uint64_t>();
      // Script ints are signed 64-bit. 9223372036854775807 stays an int, while 9223372036854775808
      // becomes a float and may lose low digits.
      if (n <= static_cast<std::uint64_t>(INT64_MAX)) return Value(static_cast<std::int64_t>(n));
      return Value(static_cast<double>(n));
    }
    case Json::value_t::number_float:
      return Value(json.get<double>());
    case Json::value_t::string:
      return Value(json.get<std::string>());
    case Json::value_t::array: {
      Array array;
      array.reserve(json.size());
      for (const Json& item : json) array.push_back(json_to_script_value(item));
      return Value(std::move(array));
    }
    case Json::value_t::object: {
      Map map;
      for (const auto& [key, item] : json.items()) map.insert_or_assign(key, json_to_script_value(item));
      return Value(std::move(map));
    }
    case Json::value_t::binary:
      return Value();
  }
  return Value();
}

// Returns a reference into `value` or to the shared empty map, so the result must not outlive
// `value`.
const Map& map_of(const Value& value) {
  static const Map empty;
  return value.is_map() ? value.as_map() : empty;
}

std::string float_display_text(double value) {
  std::string text = fmt::format("{:.14g}", value);
  // 2.0 formats as "2" and gets ".0", and -0.0 becomes "-0.0". "0.1", "1e+20" and "inf" contain
  // other characters and stay as they are.
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

std::string display_text(const Value& value) {
  // The case numbers are positions in Value's variant; reordering its alternatives would break
  // this switch.
  switch (value.data.index()) {
    case 0:
      return "";
    case 1:
      return value.as_bool() ? "true" : "false";
    case 2:
      return fmt::format("{}", value.as_int());
    case 3:
      return float_display_text(std::get<double>(value.data));
    case 4:
      return value.as_string();
    case 5: {
      std::string out = "[";
      bool first = true;
      for (const Value& item : value.as_array()) {
        if (!first) out += ", ";
        first = false;
        // Unit is empty text only at the top level; inside a list it shows as "null", as in "[1,
        // null, 2.5]".
        out += item.is_unit() ? "null" : display_text(item);
      }
      return out + "]";
    }
    default: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, item] : value.as_map()) {
        if (!first) out += ", ";
        first = false;
        out += key + " = " + (item.is_unit() ? std::string("null") : display_text(item));
      }
      return out + "}";
    }
  }
}

}  // namespace trevanto::macros

/*
 * Reads records from JSON given either as an object with named fields or as an array with fields
 * by position. read_record returns pointers into the source value, null for absent fields, and the
 * field readers turn those into text or lists. The source must therefore outlive the pointers;
 * input of the wrong shape ends in a RecordError.
 */
#include "search/rule_records.h"

#include <fmt/format.h>

namespace trevanto::search {

// Scalars are described with their value, arrays and objects by kind alone, which keeps messages
// short.
std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", value.get<double>());
    case Json::value_t::string:
      return fmt::format("string {}", dump_json(value));
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::vector<const Json*> read_record(const Json& value, std::string_view struct_name,
                                     std::initializer_list<RecordField> fields, const ArrayForm& array_form) {
  std::vector<const Json*> out(fields.size(), nullptr);
  if (value.is_object()) {
    std::size_t i = 0;
    for (const RecordField& field : fields) {
      auto it = value.find(field.key);
      // A key holding JSON null counts as present: its pointer is set, and the field readers then
      // reject the null instead of using a fallback. Unknown keys are ignored.
      if (it != value.end())
        out[i] = &*it;
      else if (field.required)
        throw RecordError(fmt::format("missing field `{}`", field.key));
      ++i;
    }
    return out;
  }
  if (value.is_array()) {
    const std::size_t n = value.size();
    // The array form does not consult the `required` flags; min_length takes their place. With
    // four fields, two elements fill the first two pointers and leave the others null.
    if (n < array_form.min_length)
      throw RecordError(fmt::format("invalid length {}, expected {}", n, array_form.short_expectation));
    if (n > fields.size())
      throw RecordError(fmt::format("invalid length {}, expected fewer elements in array", n));
    for (std::size_t i = 0; i < n; ++i) out[i] = &value[i];
    return out;
  }
  throw RecordError(
      fmt::format("invalid type: {}, expected struct {}", describe_json_value(value), struct_name));
}

std::string read_text_field(const Json* value, std::string_view fallback) {
  if (!value) return std::string(fallback);
  if (!value->is_string())
    throw RecordError(fmt::format("invalid type: {}, expected a string", describe_json_value(*value)));
  return value->get<std::string>();
}

const Json& read_list_field(const Json* value) {
  // Static so that the returned reference stays valid after the call.
  static const Json kEmpty = Json::array();
  if (!value) return kEmpty;
  if (!value->is_array())
    throw RecordError(fmt::format("invalid type: {}, expected a sequence", describe_json_value(*value)));
  return *value;
}

}  // namespace trevanto::search

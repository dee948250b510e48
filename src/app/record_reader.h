// Readers of JSON records: an object read by field name (unknown keys skipped, a repeated field refused)
// or an array of the values in field order, with typed field readers that report what they expected.
// Used for the settings file and for record arguments of commands.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.h"
#include "util/strict_json.h"

namespace trevanto::app::record {

using util::JsonNode;

// Reads one value into its target; false with `error` set when the value has the wrong type.
using FieldReader = std::function<bool(const JsonNode&, std::string& error)>;

struct Field {
  const char* name;
  bool required;
  FieldReader read;
};

// Reads `node` into the fields. `struct_name` names the record in type errors ("struct WindowState").
bool read_struct(const JsonNode& node, std::string_view struct_name, std::span<const Field> fields,
                 std::string& error);

bool type_error(const JsonNode& node, std::string_view expected, std::string& error);

FieldReader text_field(std::string& out);
FieldReader optional_text_field(std::optional<std::string>& out);  // null allowed
FieldReader flag_field(bool& out);
FieldReader optional_number_field(std::optional<double>& out);  // any number or null
FieldReader text_list_field(std::vector<std::string>& out);

// An integer without fraction or exponent within the range of Int.
template <typename Int>
FieldReader integer_field(Int& out, std::string_view type_name) {
  return [&out, type_name](const JsonNode& node, std::string& error) {
    using Limits = std::numeric_limits<Int>;
    bool fits = false;
    if (node.kind == JsonNode::Kind::Uint) {
      fits = node.uint_value <= static_cast<std::uint64_t>(Limits::max());
      if (fits) out = static_cast<Int>(node.uint_value);
    } else if (node.kind == JsonNode::Kind::Int) {
      fits = Limits::is_signed && node.int_value >= static_cast<std::int64_t>(Limits::min());
      if (fits) out = static_cast<Int>(node.int_value);
    } else {
      return type_error(node, type_name, error);
    }
    if (!fits) error = "invalid value: " + util::describe_node(node) + ", expected " + std::string(type_name);
    return fits;
  };
}

// The record argument `key` of a call as a tree that still holds repeated keys (read from the call's
// argument text when there is one). Missing or null: the invalid-arguments error.
JsonNode record_arg(const Call& call, std::string_view key);

}  // namespace trevanto::app::record

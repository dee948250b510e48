#include "app/record_reader.h"

#include <fmt/format.h>

namespace trevanto::app::record {

bool type_error(const JsonNode& node, std::string_view expected, std::string& error) {
  error = fmt::format("invalid type: {}, expected {}", util::describe_node(node), expected);
  return false;
}

// Reads an object by key (unknown keys skipped, repeated known keys refused) or an array of the values
// in field order (trailing optional values may be left out).
bool read_struct(const JsonNode& node, std::string_view struct_name, std::span<const Field> fields,
                 std::string& error) {
  std::vector<bool> seen(fields.size(), false);
  if (node.kind == JsonNode::Kind::Object) {
    for (const auto& [key, value] : node.members) {
      std::size_t index = 0;
      while (index < fields.size() && key != fields[index].name) ++index;
      if (index == fields.size()) continue;
      if (seen[index]) {
        error = fmt::format("duplicate field `{}`", key);
        return false;
      }
      seen[index] = true;
      if (!fields[index].read(value, error)) return false;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen[i]) {
        error = fmt::format("missing field `{}`", fields[i].name);
        return false;
      }
    }
    return true;
  }
  if (node.kind == JsonNode::Kind::Array) {
    std::size_t required = 0;
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].required) required = i + 1;
    if (node.items.size() > fields.size() || node.items.size() < required) {
      error = fmt::format("invalid length {}, expected {} with {} elements", node.items.size(), struct_name,
                          fields.size());
      return false;
    }
    for (std::size_t i = 0; i < node.items.size(); ++i)
      if (!fields[i].read(node.items[i], error)) return false;
    return true;
  }
  return type_error(node, struct_name, error);
}

FieldReader text_field(std::string& out) {
  return [&out](const JsonNode& node, std::string& error) {
    if (node.kind != JsonNode::Kind::String) return type_error(node, "a string", error);
    out = node.text;
    return true;
  };
}

FieldReader optional_text_field(std::optional<std::string>& out) {
  return [&out](const JsonNode& node, std::string& error) {
    if (node.is_null()) {
      out.reset();
      return true;
    }
    if (node.kind != JsonNode::Kind::String) return type_error(node, "a string", error);
    out = node.text;
    return true;
  };
}

FieldReader flag_field(bool& out) {
  return [&out](const JsonNode& node, std::string& error) {
    if (node.kind != JsonNode::Kind::Bool) return type_error(node, "a boolean", error);
    out = node.boolean;
    return true;
  };
}

FieldReader optional_number_field(std::optional<double>& out) {
  return [&out](const JsonNode& node, std::string& error) {
    if (node.is_null()) {
      out.reset();
      return true;
    }
    if (!node.is_number()) return type_error(node, "f64", error);
    out = node.as_double();
    return true;
  };
}

FieldReader text_list_field(std::vector<std::string>& out) {
  return [&out](const JsonNode& node, std::string& error) {
    if (node.kind != JsonNode::Kind::Array) return type_error(node, "a sequence", error);
    std::vector<std::string> list;
    list.reserve(node.items.size());
    for (const auto& item : node.items) {
      if (item.kind != JsonNode::Kind::String) return type_error(item, "a string", error);
      list.push_back(item.text);
    }
    out = std::move(list);
    return true;
  };
}

JsonNode record_arg(const Call& call, std::string_view key) {
  if (!call.args_text.empty()) {
    if (auto root = util::parse_strict_json(call.args_text); root && root->kind == JsonNode::Kind::Object) {
      const JsonNode* value = root->find(key);
      if (!value || value->is_null())
        invalid_args(call, key, fmt::format("command {} missing required key {}", call.name, key));
      return *value;
    }
  }
  auto it = call.args.is_object() ? call.args.find(key) : call.args.end();
  if (!call.args.is_object() || it == call.args.end() || it->is_null())
    invalid_args(call, key, fmt::format("command {} missing required key {}", call.name, key));
  return util::to_node(*it);
}

}  // namespace trevanto::app::record

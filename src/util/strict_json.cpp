#include "util/strict_json.h"

#include <fmt/format.h>

namespace trevanto::util {

double JsonNode::as_double() const {
  switch (kind) {
    case Kind::Int:
      return static_cast<double>(int_value);
    case Kind::Uint:
      return static_cast<double>(uint_value);
    case Kind::Float:
      return float_value;
    default:
      return 0;
  }
}

const JsonNode* JsonNode::find(std::string_view key) const {
  const JsonNode* found = nullptr;
  for (const auto& [name, value] : members)
    if (name == key) found = &value;
  return found;
}

namespace {

class TreeBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit TreeBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return put(JsonNode{}); }
  bool boolean(bool value) {
    JsonNode node;
    node.kind = JsonNode::Kind::Bool;
    node.boolean = value;
    return put(std::move(node));
  }
  bool number_integer(number_integer_t value) {
    JsonNode node;
    if (value >= 0) {
      node.kind = JsonNode::Kind::Uint;
      node.uint_value = static_cast<std::uint64_t>(value);
    } else {
      node.kind = JsonNode::Kind::Int;
      node.int_value = value;
    }
    return put(std::move(node));
  }
  bool number_unsigned(number_unsigned_t value) {
    JsonNode node;
    node.kind = JsonNode::Kind::Uint;
    node.uint_value = value;
    return put(std::move(node));
  }
  bool number_float(number_float_t value, const string_t&) {
    JsonNode node;
    node.kind = JsonNode::Kind::Float;
    node.float_value = value;
    return put(std::move(node));
  }
  bool string(string_t& value) {
    JsonNode node;
    node.kind = JsonNode::Kind::String;
    node.text = std::move(value);
    return put(std::move(node));
  }
  bool binary(binary_t&) { return fail_with("binary values are not JSON"); }
  bool start_object(std::size_t) { return open(JsonNode::Kind::Object); }
  bool key(string_t& value) {
    stack_.back()->members.emplace_back(std::move(value), JsonNode{});
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(JsonNode::Kind::Array); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    return fail_with(ex.what());
  }

  JsonNode& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  // The slot the next value goes into.
  JsonNode* slot() {
    if (stack_.empty()) return &root_;
    JsonNode* parent = stack_.back();
    if (parent->kind == JsonNode::Kind::Array) {
      parent->items.emplace_back();
      return &parent->items.back();
    }
    return &parent->members.back().second;
  }
  bool put(JsonNode node) {
    *slot() = std::move(node);
    return true;
  }
  bool open(JsonNode::Kind kind) {
    if (stack_.size() >= max_depth_) return fail_with("recursion limit exceeded");
    JsonNode* node = slot();
    node->kind = kind;
    stack_.push_back(node);
    return true;
  }
  bool fail_with(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return false;
  }

  std::size_t max_depth_;
  JsonNode root_;
  std::vector<JsonNode*> stack_;
  std::string error_;
};

}  // namespace

std::optional<JsonNode> parse_strict_json(std::string_view text, std::string* error, std::size_t max_depth) {
  auto set_error = [&](std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  // nlohmann skips a byte-order mark; we refuse it.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
    return set_error("byte-order mark before the value");
  TreeBuilder builder(max_depth);
  bool ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true, false);
  if (!ok) return set_error(builder.error().empty() ? "invalid JSON" : builder.error());
  return std::move(builder.root());
}

JsonNode to_node(const Json& value) {
  JsonNode node;
  switch (value.type()) {
    case Json::value_t::boolean:
      node.kind = JsonNode::Kind::Bool;
      node.boolean = value.get<bool>();
      break;
    case Json::value_t::number_integer: {
      auto n = value.get<std::int64_t>();
      if (n >= 0) {
        node.kind = JsonNode::Kind::Uint;
        node.uint_value = static_cast<std::uint64_t>(n);
      } else {
        node.kind = JsonNode::Kind::Int;
        node.int_value = n;
      }
      break;
    }
    case Json::value_t::number_unsigned:
      node.kind = JsonNode::Kind::Uint;
      node.uint_value = value.get<std::uint64_t>();
      break;
    case Json::value_t::number_float:
      node.kind = JsonNode::Kind::Float;
      node.float_value = value.get<double>();
      break;
    case Json::value_t::string:
      node.kind = JsonNode::Kind::String;
      node.text = value.get<std::string>();
      break;
    case Json::value_t::array:
      node.kind = JsonNode::Kind::Array;
      for (const auto& item : value) node.items.push_back(to_node(item));
      break;
    case Json::value_t::object:
      node.kind = JsonNode::Kind::Object;
      for (const auto& [key, item] : value.items()) node.members.emplace_back(key, to_node(item));
      break;
    default:
      break;
  }
  return node;
}

Json to_json(const JsonNode& node) {
  switch (node.kind) {
    case JsonNode::Kind::Null:
      return nullptr;
    case JsonNode::Kind::Bool:
      return node.boolean;
    case JsonNode::Kind::Int:
      return node.int_value;
    case JsonNode::Kind::Uint:
      return node.uint_value;
    case JsonNode::Kind::Float:
      return node.float_value;
    case JsonNode::Kind::String:
      return node.text;
    case JsonNode::Kind::Array: {
      Json out = Json::array();
      for (const auto& item : node.items) out.push_back(to_json(item));
      return out;
    }
    case JsonNode::Kind::Object: {
      Json out = Json::object();
      for (const auto& [key, item] : node.members) out[key] = to_json(item);
      return out;
    }
  }
  return nullptr;
}

std::string describe_node(const JsonNode& node) {
  switch (node.kind) {
    case JsonNode::Kind::Null:
      return "null";
    case JsonNode::Kind::Bool:
      return fmt::format("boolean `{}`", node.boolean);
    case JsonNode::Kind::Int:
      return fmt::format("integer `{}`", node.int_value);
    case JsonNode::Kind::Uint:
      return fmt::format("integer `{}`", node.uint_value);
    case JsonNode::Kind::Float:
      return fmt::format("floating point `{}`", node.float_value);
    case JsonNode::Kind::String:
      return fmt::format("string {}", json_string(node.text));
    case JsonNode::Kind::Array:
      return "sequence";
    case JsonNode::Kind::Object:
      return "map";
  }
  return "value";
}

}  // namespace trevanto::util

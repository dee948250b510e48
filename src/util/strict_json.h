// A JSON tree that keeps every object member in its order, repeated keys included, for readers that must
// refuse repeated keys or tell integers from other numbers. Parsed strictly: one value, white space around it
// only, no byte-order mark, a nesting limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.h"

namespace trevanto::util {

struct JsonNode {
  enum class Kind { Null, Bool, Int, Uint, Float, String, Array, Object };

  // Declared here and defaulted below the class: the member lists hold JsonNode itself, which is complete
  // only there (clang checks the pair's destructor while the class is still being defined).
  JsonNode();
  JsonNode(const JsonNode&);
  JsonNode(JsonNode&&) noexcept;
  JsonNode& operator=(const JsonNode&);
  JsonNode& operator=(JsonNode&&) noexcept;
  ~JsonNode();

  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t int_value = 0;                             // Kind::Int (negative integers)
  std::uint64_t uint_value = 0;                           // Kind::Uint
  double float_value = 0;                                 // Kind::Float
  std::string text;                                       // Kind::String
  std::vector<JsonNode> items;                            // Kind::Array
  std::vector<std::pair<std::string, JsonNode>> members;  // Kind::Object, in document order

  bool is_null() const { return kind == Kind::Null; }
  bool is_integer() const { return kind == Kind::Int || kind == Kind::Uint; }
  bool is_number() const { return is_integer() || kind == Kind::Float; }
  double as_double() const;
  // The last member of that key, or nullptr.
  const JsonNode* find(std::string_view key) const;
};

inline JsonNode::JsonNode() = default;
inline JsonNode::JsonNode(const JsonNode&) = default;
inline JsonNode::JsonNode(JsonNode&&) noexcept = default;
inline JsonNode& JsonNode::operator=(const JsonNode&) = default;
inline JsonNode& JsonNode::operator=(JsonNode&&) noexcept = default;
inline JsonNode::~JsonNode() = default;

// The tree of `text`, or nothing with `error` set. Arrays and objects nest at most `max_depth` deep.
std::optional<JsonNode> parse_strict_json(std::string_view text, std::string* error = nullptr,
                                          std::size_t max_depth = 128);

// Conversions to and from nlohmann's value (a repeated key keeps its last value).
JsonNode to_node(const Json& value);
Json to_json(const JsonNode& node);

// A short description of a value for error texts: `integer `5``, `a string`, `a map` and so on.
std::string describe_node(const JsonNode& node);

}  // namespace trevanto::util

// JSON helpers shared by the commands: dumping without throwing on bad UTF-8.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace trevanto {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Compact JSON text; invalid UTF-8 in strings becomes U+FFFD instead of throwing.
inline std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
inline std::string dump_json(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// A JSON string literal for a text (quotes and escapes included).
inline std::string json_string(const std::string& text) { return dump_json(Json(text)); }

}  // namespace trevanto

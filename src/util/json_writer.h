// Appending JSON text straight into a std::string: for large answers built without a JSON tree.
// Strings must be valid UTF-8 (check with valid_utf8 where the text comes from outside).
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace trevanto::jsonw {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool valid_utf8(std::string_view text);

// Appends `text` as a JSON string literal, quotes included.
void append_string(std::string& out, std::string_view text);

inline void append_raw(std::string& out, std::string_view text) { out.append(text); }

inline void append_int(std::string& out, std::int64_t value) {
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

inline void append_uint(std::string& out, std::uint64_t value) {
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

// Shortest text that reads back as the same double; null when not finite.
inline void append_real(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  char buf[32];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

inline void append_bool(std::string& out, bool value) { out.append(value ? "true" : "false"); }

inline void append_opt_string(std::string& out, const std::optional<std::string>& text) {
  if (text)
    append_string(out, *text);
  else
    out.append("null");
}

inline void append_opt_real(std::string& out, std::optional<double> value) {
  if (value)
    append_real(out, *value);
  else
    out.append("null");
}

inline void append_opt_int(std::string& out, std::optional<std::int64_t> value) {
  if (value)
    append_int(out, *value);
  else
    out.append("null");
}

// Appends `"key":` (the key is a literal known to need no escaping), preceded by a comma unless first.
inline void append_key(std::string& out, std::string_view key, bool first = false) {
  if (!first) out.push_back(',');
  out.push_back('"');
  out.append(key);
  out.append("\":");
}

}  // namespace trevanto::jsonw

// Text helpers of the importers: Unicode trimming and lower-casing, ASCII case folding, number parsing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trevanto::import {

// Removes leading and trailing Unicode White_Space characters.
std::string_view trim_unicode(std::string_view text);
// Lower-cases with the locale-independent Unicode mapping.
std::string unicode_lower(std::string_view text);

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool iequals_ascii(std::string_view a, std::string_view b);
bool istarts_with_ascii(std::string_view text, std::string_view prefix);
bool iends_with_ascii(std::string_view text, std::string_view suffix);
bool icontains_ascii(std::string_view text, std::string_view needle);

// A trimmed decimal floating-point number (sign, digits, fraction, exponent, also inf and nan).
std::optional<double> parse_real(std::string_view text);
// A trimmed optional sign followed by decimal digits only, within the signed 64-bit range.
std::optional<std::int64_t> parse_integer(std::string_view text);

// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
// How much of `bytes` is valid UTF-8: `valid` bytes up to a character boundary; `invalid` when an
// ill-formed sequence starts there (else the rest is the incomplete start of one character).
struct Utf8Prefix {
  std::size_t valid = 0;
  bool invalid = false;
};
Utf8Prefix valid_utf8_prefix(std::string_view bytes);

}  // namespace trevanto::import

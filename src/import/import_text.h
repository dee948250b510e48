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
// The length of the longest prefix of `bytes` that is valid UTF-8 and ends on a character boundary, or
// std::nullopt when an invalid sequence starts before the last 3 bytes (an incomplete tail is not invalid).
std::optional<std::size_t> valid_utf8_prefix(std::string_view bytes);

}  // namespace trevanto::import

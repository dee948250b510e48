// Locale-independent Unicode text helpers of the search subsystem: lower case, white space, trimming.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trevanto::search {

// The default (root-locale) full lower-case mapping of UTF-8 text, final sigma included.
// Ill-formed bytes are kept as they are.
std::string unicode_lower(std::string_view text);

// True for a code point with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// The text without leading and trailing Unicode white space.
std::string_view trim_unicode(std::string_view text);

// The number of code points (an ill-formed byte counts as one).
std::size_t code_point_count(std::string_view text);

// ASCII-only helpers for keywords compared "ignoring ASCII case".
bool equals_ascii_ci(std::string_view a, std::string_view b);
std::string ascii_upper(std::string_view text);
std::string_view trim_ascii(std::string_view text);

// Whether the text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace trevanto::search

// Small UTF-8 helpers: validity, replacement of bad bytes, Unicode white-space trimming, code-point counts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trevanto::util {

// Whether `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed byte sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

// Whether the code point has the Unicode White_Space property.
bool is_unicode_space(char32_t cp);

// `text` without Unicode white space at both ends. Ill-formed bytes are kept (they are not white space).
std::string_view trim_unicode(std::string_view text);

// The byte length of the first `count` code points of `text` (the whole text when it has fewer).
// An ill-formed byte counts as one code point.
std::size_t utf8_prefix_bytes(std::string_view text, std::size_t count);

}  // namespace trevanto::util

// The text helpers of every subsystem: UTF-8 validity and repair, Unicode white space and trimming,
// locale-independent lower case, code-point counts, and ASCII case folding for keywords and codes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trevanto::util {

// ---- UTF-8 ----

// Whether `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF; noncharacters
// are well-formed).
bool is_valid_utf8(std::string_view text);

// How much of `bytes` is valid UTF-8: `valid` bytes up to a character boundary; `invalid` when an
// ill-formed sequence starts there (else the rest is the incomplete start of one character).
struct Utf8Prefix {
  std::size_t valid = 0;
  bool invalid = false;
};
Utf8Prefix valid_utf8_prefix(std::string_view bytes);

// The length of the valid UTF-8 sequence starting at `i` (1 to 4), 0 when it is ill-formed, -1 when the
// end of `s` cuts it off.
int utf8_sequence_length(std::string_view s, std::size_t i);

// Appends the UTF-8 bytes of the code point `cp` (at most U+10FFFF) to `out`.
void append_utf8(std::string& out, char32_t cp);

// `text` with every ill-formed byte sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

// The byte length of the first `count` code points of `text` (the whole text when it has fewer).
// An ill-formed byte counts as one code point.
std::size_t utf8_prefix_bytes(std::string_view text, std::size_t count);

// The number of code points; an ill-formed sequence counts as one (as far as it looks like a character).
std::size_t code_point_count(std::string_view text);

// ---- Unicode ----

// Whether the code point has the Unicode White_Space property.
bool is_unicode_space(char32_t cp);

// `text` without Unicode white space at both ends. Ill-formed bytes are kept (they are not white space).
std::string_view trim_unicode(std::string_view text);

// `text` split at runs of Unicode white space and joined again with single blanks (nothing at the ends).
// Ill-formed bytes are kept.
std::string collapse_unicode_space(std::string_view text);

// The default (root-locale) full lower-case mapping of UTF-8 text, final sigma included, whatever the
// process locale is. Ill-formed bytes are kept as they are.
std::string unicode_lower(std::string_view text);

// ---- ASCII: only A-Z and a-z change case; every other byte stays ----

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool iequals_ascii(std::string_view a, std::string_view b);
bool istarts_with_ascii(std::string_view text, std::string_view prefix);
bool iends_with_ascii(std::string_view text, std::string_view suffix);
bool icontains_ascii(std::string_view text, std::string_view needle);

// `text` without ASCII white space (space, tab, line feed, carriage return, form feed, vertical tab) at
// both ends.
std::string_view trim_ascii(std::string_view text);

}  // namespace trevanto::util

#include "util/utf8_text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace trevanto::util {
namespace {

TEST(Utf8Text, Validity) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {{"", true},
               {"abc äöü €", true},
               {"\xF0\x9F\x98\x80", true},
               {"\xC3\x28", false},
               {"\xC0\xAF", false},          // overlong
               {"\xED\xA0\x80", false},      // surrogate
               {"\xF4\x90\x80\x80", false},  // above U+10FFFF
               {"\xE2\x82", false}};
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8Text, SanitizeReplacesBadBytes) {
  EXPECT_EQ(sanitize_utf8("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(sanitize_utf8("ok ä"), "ok ä");
}

TEST(Utf8Text, TrimsUnicodeWhiteSpace) {
  struct Case {
    std::string text, trimmed;
  } cases[] = {{"  a b  ", "a b"},
               {"\t\r\n\v\f x \u00a0\u3000\u2009\u2028", "x"},
               {"\u200b x", "\u200b x"},  // zero-width space is not white space
               {"   ", ""},
               {"\xFF ", "\xFF"}};
  for (const auto& c : cases) EXPECT_EQ(trim_unicode(c.text), c.trimmed) << c.text;
}

TEST(Utf8Text, PrefixByCodePoints) {
  EXPECT_EQ(utf8_prefix_bytes("äöü", 2), 4u);
  EXPECT_EQ(utf8_prefix_bytes("ab", 5), 2u);
  EXPECT_EQ(utf8_prefix_bytes("\xFF"
                              "a",
                              1),
            1u);
}

// One table for every reader of bytes: validity, the valid prefix, trimming and lower case agree on
// overlongs, surrogates, noncharacters, bounds and cut-off sequences.
TEST(Utf8Text, IllFormedAndEdgeSequences) {
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
    std::size_t prefix;  // valid_utf8_prefix().valid
    bool prefix_invalid;
  } cases[] = {
      {"overlong NUL", "a\xC0\x80", false, 1, true},
      {"overlong slash C1", "\xC1\xBF", false, 0, true},
      {"overlong 3-byte", "\xE0\x80\xAF", false, 0, true},
      {"overlong 3-byte top", "\xE0\x9F\xBF", false, 0, true},
      {"overlong 4-byte", "\xF0\x80\x80\xAF", false, 0, true},
      {"overlong space", "\xC0\xA0", false, 0, true},
      {"high surrogate", "\xED\xA0\x80", false, 0, true},
      {"low surrogate", "ab\xED\xBF\xBF", false, 2, true},
      {"last before surrogates", "\xED\x9F\xBF", true, 3, false},
      {"first after surrogates", "\xEE\x80\x80", true, 3, false},
      {"noncharacter U+FFFE", "\xEF\xBF\xBE", true, 3, false},
      {"noncharacter U+FFFF", "\xEF\xBF\xBF", true, 3, false},
      {"noncharacter U+FDD0", "\xEF\xB7\x90", true, 3, false},
      {"noncharacter U+1FFFE", "\xF0\x9F\xBF\xBE", true, 4, false},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true, 4, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, 0, true},
      {"lead F5", "\xF5\x80\x80\x80", false, 0, true},
      {"lead F8", "\xF8\x88\x80\x80\x80", false, 0, true},
      {"byte FE", "x\xFE", false, 1, true},
      {"byte FF", "\xFF", false, 0, true},
      {"lone continuation", "\x80", false, 0, true},
      {"cut off at the end", "abcdefgh\xE2\x82", false, 8, false},
      {"cut off in the middle", "\xE2\x82x", false, 0, true},
      {"long ASCII run then bad", "0123456789abcdef\xFF", false, 16, true},
      {"emoji", "\xF0\x9F\x98\x80", true, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    auto prefix = valid_utf8_prefix(c.bytes);
    EXPECT_EQ(prefix.valid, c.prefix);
    EXPECT_EQ(prefix.invalid, c.prefix_invalid);
    // Ill-formed or not, nothing that is not white space is trimmed away, and lower case keeps the bytes
    // that are not letters.
    std::string padded = " \u00a0" + c.bytes + "\u3000 ";
    EXPECT_EQ(trim_unicode(padded), c.bytes);
    EXPECT_EQ(unicode_lower(c.bytes), ascii_lower(c.bytes));
    if (!c.valid) {
      EXPECT_NE(sanitize_utf8(c.bytes), c.bytes);
    }
  }
}

TEST(Utf8Text, UnicodeBlanksAreTrimmedOthersKept) {
  const char* blanks[] = {"\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085",
                          "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
                          "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028",
                          "\u2029", "\u202f", "\u205f", "\u3000"};
  for (const char* blank : blanks) {
    std::string text = std::string(blank) + "x" + blank;
    EXPECT_EQ(trim_unicode(text), "x") << text;
  }
  // Zero-width space, word joiner, byte-order mark and Mongolian vowel separator are not white space.
  for (const char* kept : {"\u200b", "\u2060", "\ufeff", "\u180e", "\u001c"}) {
    std::string text = std::string(kept) + "x" + kept;
    EXPECT_EQ(trim_unicode(text), text) << text;
  }
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp)
    ASSERT_EQ(is_unicode_space(cp), static_cast<bool>(u_isUWhiteSpace(static_cast<UChar32>(cp))))
        << static_cast<unsigned>(cp);
}

TEST(Utf8Text, LowerCaseAndAsciiCase) {
  struct Case {
    std::string text, lower;
  } cases[] = {
      {"ÄÖÜ Straße ẞ", "äöü straße ß"},
      {"ΣΑΣ ΟΔΟΣ", "σας οδος"},  // final sigma
      {"İstanbul", "i\u0307stanbul"},
      {"DIYARBAKIR", "diyarbakir"},  // no Turkish dotless i, whatever the locale
      {"A\xFF"
       "B",
       "a\xFF"
       "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.text), c.lower) << c.text;

  EXPECT_EQ(ascii_upper("gc12ab straße"), "GC12AB STRAßE");
  EXPECT_EQ(ascii_lower("GPX.ZIP Ä"), "gpx.zip Ä");
  EXPECT_TRUE(iequals_ascii("Geocache Found", "geocache found"));
  EXPECT_FALSE(iequals_ascii("Ä", "ä"));
  EXPECT_FALSE(iequals_ascii("abc", "abcd"));
  EXPECT_TRUE(istarts_with_ascii("Waypoint|Parking", "waypoint|"));
  EXPECT_TRUE(iends_with_ascii("file.GPX", ".gpx"));
  EXPECT_TRUE(icontains_ascii("https://x/WPT.aspx?id=1", "wpt.aspx"));
  EXPECT_TRUE(icontains_ascii("", ""));
  EXPECT_FALSE(icontains_ascii("ab", "abc"));
  EXPECT_EQ(trim_ascii(" \t\r\n\f\vOR\u00a0 "), "OR\u00a0");
}

TEST(Utf8Text, CodePointCount) {
  EXPECT_EQ(code_point_count(""), 0u);
  EXPECT_EQ(code_point_count("aä€😀"), 4u);
  EXPECT_EQ(code_point_count("a\xFF"
                             "b"),
            3u);
  EXPECT_EQ(code_point_count("\xE2\x82"), 1u);  // a cut-off character counts once
}

}  // namespace
}  // namespace trevanto::util

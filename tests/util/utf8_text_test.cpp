#include "util/utf8_text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace trevanto::util

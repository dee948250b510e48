/*
 * Checks how HTML becomes searchable plain text: tags are cut, a few entities decoded, white space
 * folded and letters lower-cased. One table of inputs and results runs twice, first under the
 * current locale and then under a Turkish one; that second test changes process-wide settings and
 * has to put them back. The text helpers below it are tested on their own, with lower-casing
 * compared against ICU for every scalar value. The last part compares the byte search with the
 * standard find over many slices of one text.
 */
#include "db/html_to_plain_text.h"

#include <gtest/gtest.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

#include <clocale>
#include <string>

#include "util/utf8_text.h"

namespace trevanto::search {
namespace {

// The expected text is either empty or framed by one space on each side, whatever white space the
// input had at its ends.
struct PlainCase {
  const char* input;
  const char* expected;
};

// The cases fix the order of the steps. Tags go before entities are decoded, so &lt;b&gt; survives
// as <b>; &amp; is decoded before &lt;, so &amp;lt; ends as a bracket. Lower-casing comes last:
// &NBSP; is not recognised and stays as &nbsp;. A tag ends at the first >, even inside quotes, and
// an unclosed < drops the rest. A tag leaves a space behind, a stray > nothing.
const PlainCase kCases[] = {
    {"", ""},
    {"   ", ""},
    {"<br/>", ""},
    {"<p>Hello&nbsp;<b>World</b></p>", " hello world "},
    {"Tab\tand\nnewline", " tab and newline "},
    {"a > b", " a b "},
    {"x < y", " x "},
    {"&lt;b&gt;Tip", " <b>tip "},
    {"&amp;lt;tag&amp;gt;", " <tag> "},
    {"A&NBSP;B", " a&nbsp;b "},
    {"Stra\u00dfe \u00c4\u00d6\u00dc", " stra\u00dfe \u00e4\u00f6\u00fc "},
    {"eins\u00a0zwei", " eins zwei "},
    {"<a title='x>y'>link</a>", " y'link "},
    {"&quot;Q&quot; &#39;a&#39; &apos;b&apos;", " \"q\" 'a' 'b' "},
    {"&#40; &AMP; &eacute;", " &#40; &amp; &eacute; "},
    {"a<b>b</b>c", " a b c "},
    {">>only<", " only "},
    // Unicode lower case: final sigma, dotted capital I (full mapping), capital sharp s, Cyrillic.
    {"\u039f\u0394\u039f\u03a3 \u03a3\u039f\u03a6\u0399\u0391",
     " \u03bf\u03b4\u03bf\u03c2 \u03c3\u03bf\u03c6\u03b9\u03b1 "},
    {"\u0130STANBUL", " i\u0307stanbul "},
    {"DIYARBAKIR", " diyarbakir "},
    {"\u1e9e", " \u00df "},
    {"\u041c\u041e\u0421\u041a\u0412\u0410", " \u043c\u043e\u0441\u043a\u0432\u0430 "},
    // Unicode white space folds; zero-width space and BOM are not white space.
    {"a\u2003b\u3000c\u0085d\u2028e\u202ff\u1680g\u205fh\u000bi\u000cj\rk", " a b c d e f g h i j k "},
    {"\u00a0\u2009 x \u00a0", " x "},
    {"a\u200bb\ufeffc", " a\u200bb\ufeffc "},
    {"\U0001F600 Smile", " \U0001F600 smile "},
};

void expect_all_cases() {
  for (const auto& c : kCases) EXPECT_EQ(html_to_plain_text(c.input), c.expected) << "input: " << c.input;
}

TEST(HtmlToPlainText, TableOfCases) { expect_all_cases(); }

// Neither the C locale nor ICU's default locale may change the result (Turkish dotless i is the trap).
TEST(HtmlToPlainText, SameResultUnderTurkishLocale) {
  // The returned pointer refers to storage that a later setlocale call may overwrite, hence the
  // copy.
  const std::string saved_c = std::setlocale(LC_ALL, nullptr);
  const icu::Locale saved_icu = icu::Locale::getDefault();
  // A null result means the C locale stayed as it was; the ICU default is still switched, so the
  // checks run either way.
  const bool have_tr = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  expect_all_cases();
  EXPECT_EQ(html_to_plain_text("I"), " i ");
  EXPECT_EQ(util::unicode_lower("TITLE"), "title");
  // Both locales belong to the process and would otherwise leak into later tests.
  icu::Locale::setDefault(saved_icu, status);
  std::setlocale(LC_ALL, saved_c.c_str());
  // Skipping comes after the checks and the restoring, so failures found above still count.
  if (!have_tr) GTEST_SKIP() << "tr_TR.UTF-8 is not installed; only the ICU default locale was switched";
}

TEST(HtmlToPlainText, IllFormedUtf8IsKeptNotDropped) {
  // The literal is split because B is a hex digit and would be read as part of the \xff escape.
  EXPECT_EQ(html_to_plain_text("A\xff"
                               "B"),
            " a\xff"
            "b ");
  EXPECT_EQ(html_to_plain_text("\xc3"), " \xc3 ");
}

TEST(UnicodeText, TrimAndCount) {
  EXPECT_EQ(util::trim_unicode("\u00a0 Stra\u00dfe\u3000\n"), "Stra\u00dfe");
  EXPECT_EQ(util::trim_unicode(" \u2003 "), "");
  // Four bytes, but two code points.
  EXPECT_EQ(util::code_point_count("\u00e4\u00f6"), 2u);
  EXPECT_EQ(util::code_point_count("abc"), 3u);
  EXPECT_TRUE(util::iequals_ascii("NotContains", "notcontains"));
  EXPECT_FALSE(util::iequals_ascii(" notContains", "notcontains"));
  EXPECT_TRUE(util::is_valid_utf8("Stra\u00dfe"));
  EXPECT_FALSE(util::is_valid_utf8("a\xc3("));
}

}  // namespace
}  // namespace trevanto::search

namespace trevanto::search {
namespace {

// The reference result: the root locale applies no language-specific rules such as the Turkish
// ones.
std::string icu_full_lower(const std::string& text) {
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("root", 0, text, sink, nullptr, status);
  return out;
}

// The macro writes without checking, so c must be a scalar value; it moves n on to the number of
// bytes written.
std::string utf8_of(UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  int32_t n = 0;
  U8_APPEND_UNSAFE(buffer, n, c);
  return std::string(buffer, static_cast<std::size_t>(n));
}

// Every scalar value, alone and between letters, lower-cases exactly as ICU's full root mapping does.
TEST(UnicodeText, LowerCaseEqualsIcuFullMappingForEveryCodePoint) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates have no well-formed UTF-8.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string alone = utf8_of(c);
    // For a capital sigma the frame gives both forms: the first stands before a letter, the second
    // ends the word.
    const std::string framed = "A" + alone + "b" + alone;
    ASSERT_EQ(util::unicode_lower(alone), icu_full_lower(alone)) << std::hex << c;
    ASSERT_EQ(util::unicode_lower(framed), icu_full_lower(framed)) << std::hex << c;
  }
  for (const std::string text :
       {"\u039f\u0394\u039f\u03a3", "\u03a3", "A\u03a3 \u03a3A", "\u0130\u03a3\u0130"})
    EXPECT_EQ(util::unicode_lower(text), icu_full_lower(text)) << text;
}

}  // namespace
}  // namespace trevanto::search

#include "search/byte_search.h"

namespace trevanto::search {
namespace {

// The block search agrees with std::string_view::find at every length and alignment.
TEST(ByteSearch, AgreesWithFind) {
  std::string text;
  // Neighbouring letters differ by 2 or 3 modulo 5, so the text starts with acebd and no letter is
  // ever doubled.
  for (int i = 0; i < 200; ++i) text += static_cast<char>('a' + (i * 7 + i / 5) % 5);
  text += "\u00e4\u00f6x";
  const std::string needles[] = {
      "a", "ab", "ba", "cde", "eab", "zz", "\u00e4", "\u00f6x", "\u00e4\u00f6x", "aaaaaaa", ""};
  for (std::size_t begin = 0; begin < 40; ++begin) {
    // Steps of seven also cut characters apart: from begin 5 one slice ends at 201, inside the two
    // bytes of the first umlaut.
    for (std::size_t end = begin; end <= text.size(); end += 7) {
      std::string_view hay = std::string_view(text).substr(begin, end - begin);
      for (const std::string& needle : needles)
        ASSERT_EQ(contains_bytes(hay, needle), hay.find(needle) != std::string_view::npos)
            << begin << " " << end << " " << needle;
    }
  }
  EXPECT_TRUE(contains_bytes(std::string(1000, ' ') + "qx", "qx"));
  // The first byte of the needle matches everywhere, the second nowhere.
  EXPECT_FALSE(contains_bytes(std::string(1000, 'q'), "qx"));
}

}  // namespace
}  // namespace trevanto::search

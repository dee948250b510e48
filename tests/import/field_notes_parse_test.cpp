/*
 * Checks the text side of the field-note import without a database: bytes are decoded to UTF-8,
 * split into records of columns, then parsed into entries and warnings. The helpers at the top
 * re-encode UTF-8 samples as UTF-16 or Windows-1252, so that the same notes can be fed in under
 * different encodings and compared. Later tests take the stages one by one, covering damaged
 * bytes, quoting, log ids and malformed records, and end with the small trimming helpers they
 * share a library with.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/field_notes.h"
#include "import/text_input.h"
#include "util/utf8_text.h"

namespace trevanto::import {
namespace {

using namespace text;

// UTF-8 text to code points (test input is valid UTF-8).
std::u32string code_points(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the sequence length, and its remaining low bits start the value; each
    // following byte adds six bits. For ö (C3 B6), 0xC3 & 0x1F is 3, and 3 << 6 | 0x36 gives 0xF6.
    // Nothing checks for a truncated sequence, so the input must be complete.
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// The mark is pushed as an ordinary unit, so it passes through the same byte swap as the text: FF
// FE in little-endian order, FE FF in big-endian.
std::string utf16(const std::string& utf8, bool little_endian, bool bom) {
  std::u16string units;
  if (bom) units.push_back(0xFEFF);
  for (char32_t cp : code_points(utf8)) {
    // Code points above the 16-bit range need a surrogate pair. U+1F600 less 0x10000 is 0xF600:
    // its top bits give 0xD83D, its low ten bits 0xDE00.
    if (cp >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
  }
  std::string out;
  for (char16_t u : units) {
    char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += little_endian ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

// Windows-1252 encoding of the few characters the fixture uses beyond Latin-1.
std::string cp1252(const std::string& utf8) {
  std::string out;
  for (char32_t cp : code_points(utf8)) {
    switch (cp) {
      case U'€':
        out.push_back('\x80');
        break;
      case U'„':
        out.push_back('\x84');
        break;
      case U'“':
        out.push_back('\x93');
        break;
      case U'’':
        out.push_back('\x92');
        break;
      default:
        // Beyond the four cases above, only code points below 0x100 fit in one byte. Another
        // character fails the test here instead of being cut to a wrong byte unnoticed.
        EXPECT_LT(cp, 0x100u);
        out.push_back(static_cast<char>(cp));
    }
  }
  return out;
}

// Covers what a decoder or splitter could damage: characters outside Latin-1, a comma inside
// quotes, an unquoted comma in the text, a line break inside a quoted field and doubled quotes.
const std::string kVisits =
    "GC12ABC,2024-05-13T10:00Z,Found it,\"Danke, schöne Dose – „Grüße“ für 5 €\"\r\n"
    "gc9zzz,13.05.2024,Didn't find it,Nichts gefunden, trotz Suche’\r\n"
    "GC7Q1,2024-06-01T08:00Z,Write note,\"Mehrzeilig:\r\nzweite Zeile \"\"zitiert\"\"\"\r\n";

FieldNotesParse parse_bytes(const std::string& bytes) {
  return parse_field_notes(split_field_note_records(decode_field_notes_bytes(bytes)));
}

TEST(FieldNotesDecode, EveryEncodingGivesTheSameEntries) {
  FieldNotesParse expected = parse_bytes(kVisits);
  // The expected values come from the same parser, so these literal checks are needed: without
  // them, a fault shared by all encodings would go unnoticed.
  ASSERT_EQ(expected.entries.size(), 3u);
  EXPECT_EQ(expected.entries[0].text, "Danke, schöne Dose – „Grüße“ für 5 €");
  EXPECT_EQ(expected.entries[2].text, "Mehrzeilig:\r\nzweite Zeile \"zitiert\"");

  // A separate sample because cp1252 above has no case for the en dash in kVisits.
  std::string latin = "GC12ABC,2024-05-13T10:00Z,Found it,\"Danke, schöne Dose „Grüße“ für 5 €’\"\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    // A reference, so the source string must outlive the case list; kVisits and latin both do.
    const std::string& source;
  };
  std::vector<Case> cases = {
      {"utf16le bom", utf16(kVisits, true, true), kVisits},
      {"utf16le", utf16(kVisits, true, false), kVisits},
      {"utf16be bom", utf16(kVisits, false, true), kVisits},
      {"utf16be", utf16(kVisits, false, false), kVisits},
      {"utf8 bom", "\xEF\xBB\xBF" + kVisits, kVisits},
      {"utf8", kVisits, kVisits},
      {"windows-1252", cp1252(latin), latin},
  };
  for (const auto& c : cases) {
    FieldNotesParse want = parse_bytes(c.source);
    FieldNotesParse got = parse_bytes(c.bytes);
    ASSERT_EQ(got.entries.size(), want.entries.size()) << c.name;
    EXPECT_TRUE(got.warnings.empty()) << c.name;
    for (std::size_t i = 0; i < got.entries.size(); ++i) {
      EXPECT_EQ(got.entries[i].code, want.entries[i].code) << c.name;
      EXPECT_EQ(got.entries[i].raw_date, want.entries[i].raw_date) << c.name;
      EXPECT_EQ(got.entries[i].log_type, want.entries[i].log_type) << c.name;
      EXPECT_EQ(got.entries[i].text, want.entries[i].text) << c.name;
      EXPECT_EQ(got.entries[i].log_id, want.entries[i].log_id) << c.name;
    }
  }
  EXPECT_EQ(parse_bytes(cp1252(latin)).entries[0].text, "Danke, schöne Dose „Grüße“ für 5 €’");
}

// With a UTF-8 mark the input stays UTF-8 and a bad byte becomes U+FFFD. Without one, the same
// kind of damage switches to single-byte reading, where 0x81, which has no Windows-1252 character,
// becomes U+0081. The literals are split because a following a or b would be read as part of the
// hex escape.
TEST(FieldNotesDecode, LossyDecodingKeepsEveryByteOrMarksIt) {
  EXPECT_EQ(decode_field_notes_bytes("\xEF\xBB\xBF"
                                     "a\xFF"
                                     "b"),
            "a\xEF\xBF\xBD"
            "b");
  // Lone surrogates become U+FFFD; the unit after a lone high surrogate stands on its own.
  EXPECT_EQ(decode_utf16_lossy(std::string("\x00\xD8\x41\x00", 4), true),
            "\xEF\xBF\xBD"
            "A");
  // Starts with a lone low surrogate and has an odd length: the last byte, 0x42, is half a unit
  // and yields nothing. The explicit length is needed because the data contains zero bytes.
  EXPECT_EQ(decode_utf16_lossy(std::string("\x00\xDC\x41\x00\x42", 5), true),
            "\xEF\xBF\xBD"
            "A");
  // Invalid UTF-8 without a mark is single-byte: 0x80-0x9F are the Windows-1252 characters.
  EXPECT_EQ(decode_field_notes_bytes("\x84"
                                     "a\x93\xE4\x81"),
            "„a“ä\xC2\x81");
}

TEST(FieldNotesSplit, QuotingAndLineBreaks) {
  // A quote opens a quoted field even after a blank, and text behind the closing quote is kept,
  // hence "b,c " and x"yz. A quote in the middle of a field is literal, a lone \r ends a record,
  // blank lines give none, and an unterminated quote runs to the end of the input.
  auto records = split_field_note_records(
      "a, \"b,c\" ,d\r\n\r\n  \n\"x\"\"y\"z,\"open\nline\",q\"r\rlast,\"unterminated");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], (std::vector<std::string>{"a", "b,c ", "d"}));
  EXPECT_EQ(records[1], (std::vector<std::string>{"x\"yz", "open\nline", "q\"r"}));
  EXPECT_EQ(records[2], (std::vector<std::string>{"last", "unterminated"}));
}

TEST(FieldNotesParse, EntriesDatesAndLogIds) {
  auto parse = parse_bytes(
      "Code,Date,Type,Text\n"
      "GC12ABC, 2024-05-13T10:00Z , Found it ,\"Danke, schöne Dose\"\n"
      "gc12abc,13.05.2024,Didn't find it,leider nicht\n"
      "GC5,,Write note,ohne Datum, mit Komma\n"
      "GC6,2024-07-01,Attended\n"
      "GC7,2024-07-01,gefunden,  \n");
  ASSERT_EQ(parse.entries.size(), 5u);
  EXPECT_TRUE(parse.warnings.empty());
  const auto& e = parse.entries;
  EXPECT_EQ(e[0].code, "GC12ABC");
  EXPECT_EQ(e[0].raw_date, "2024-05-13T10:00Z");
  EXPECT_EQ(e[0].date, "2024-05-13");
  EXPECT_EQ(e[0].log_type, "Found it");
  EXPECT_TRUE(e[0].is_found);
  EXPECT_EQ(e[0].log_id, "fieldnote:GC12ABC:2024-05-13T10:00Z:found it");
  EXPECT_EQ(e[1].code, "GC12ABC");
  // A date in another form leaves date empty, but its raw text still goes into the log id, so the
  // entry stays distinguishable.
  EXPECT_FALSE(e[1].date);
  EXPECT_FALSE(e[1].is_found);
  EXPECT_EQ(e[1].log_id, "fieldnote:GC12ABC:13.05.2024:didn't find it");
  // Only the first three commas separate columns; further ones belong to the text.
  EXPECT_EQ(e[2].text, "ohne Datum, mit Komma");
  EXPECT_EQ(e[2].log_id, "fieldnote:GC5:undated:write note");
  EXPECT_TRUE(e[3].is_found);
  EXPECT_EQ(e[3].text, "");
  // Without text there is no note to store, so the log id stays empty. The entry itself still
  // counts as a find.
  EXPECT_EQ(e[3].log_id, "");
  EXPECT_TRUE(e[4].is_found);
  EXPECT_EQ(e[4].log_id, "");
}

// The number counts earlier notes with the same code, date and type, ignoring case. The second
// line has no text, so it gets no id and uses up no number: the third line becomes :2 and the
// fourth :3. Another date starts afresh.
TEST(FieldNotesParse, RepeatedNotesGetNumberedLogIds) {
  auto parse = parse_bytes(
      "GC1,2024-05-13,Write note,erste\n"
      "GC1,2024-05-13,Write note\n"
      "gc1,2024-05-13,WRITE NOTE,zweite\n"
      "GC1,2024-05-13,Write note,dritte\n"
      "GC1,2024-05-14,Write note,anderer Tag\n");
  ASSERT_EQ(parse.entries.size(), 5u);
  EXPECT_EQ(parse.entries[0].log_id, "fieldnote:GC1:2024-05-13:write note");
  EXPECT_EQ(parse.entries[1].log_id, "");
  EXPECT_EQ(parse.entries[2].log_id, "fieldnote:GC1:2024-05-13:write note:2");
  EXPECT_EQ(parse.entries[3].log_id, "fieldnote:GC1:2024-05-13:write note:3");
  EXPECT_EQ(parse.entries[4].log_id, "fieldnote:GC1:2024-05-14:write note");
}

TEST(FieldNotesParse, MalformedLinesGiveWarnings) {
  auto parse = parse_bytes(
      "# Kommentar\n"
      "GC1,2024-05-13\n"
      "\n"
      "GC 2,2024-05-13,Found it\n"
      "gc3,2024-05-13,  ,Text\n"
      " ,x,y\n"
      "Code,Date,Type\n"
      "GC\xC3\xA4,2024-05-13,Found it\n"
      "\xEF\xBB\xBF#x,1,2\n");
  // Each skipped record matches one warning. Comment lines and the record with an empty code are
  // passed over without either. The numbers count records, not lines: the blank line has none, so
  // GC 2 on the fourth line is reported as Zeile 3.
  EXPECT_EQ(parse.skipped, 4u);
  EXPECT_EQ(parse.warnings, (std::vector<std::string>{
                                "Zeile 2: Zu wenige Spalten (2).",
                                "Zeile 3: Ungültiger Cache-Code 'GC 2'.",
                                "Zeile 4: Log-Typ fehlt für GC3.",
                                "Zeile 7: Ungültiger Cache-Code 'GCä'.",
                            }));
  ASSERT_EQ(parse.entries.size(), 1u);
  EXPECT_EQ(parse.entries[0].code, "CODE");  // a header line that is not the first record is data
}

TEST(TextInput, TrimAndFirstChars) {
  EXPECT_EQ(util::trim_unicode("\xC2\xA0 a b\t\xE2\x80\x83"), "a b");
  // The literal is split because the digits after \xA0 would otherwise be read as part of the hex
  // escape.
  EXPECT_EQ(remove_white("1\xC2\xA0"
                         "234 5"),
            "12345");
  // The limit counts characters, not bytes: the four returned here take seven bytes in UTF-8.
  EXPECT_EQ(first_chars("äöüabc", 4), "äöüa");
  EXPECT_EQ(first_chars("ab", 10), "ab");
}

}  // namespace
}  // namespace trevanto::import

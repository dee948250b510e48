/*
 * Checks the Project-GC CSV parser on texts in memory, without a database. The tests go from the
 * parts to the whole: guessing the delimiter, splitting quoted fields, then reading complete files
 * with named columns or with the fixed positions of the wide layout. Bad rows are counted and
 * skipped, whereas an empty file or a missing code column throws an Error, whose text
 * parse_error() returns for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/project_gc_csv.h"
#include "util/error.h"

namespace trevanto::import {
namespace {

// Returns "no error" when the parse succeeds, so a test can expect success with the same kind of
// comparison.
std::string parse_error(const std::string& bytes) {
  try {
    parse_project_gc_csv(bytes);
  } catch (const Error& error) {
    return error.text();
  }
  return "no error";
}

// A header-less row of `columns` cells with the code at 2 and the given cells filled in.
std::string wide_row(const std::string& code, char delimiter, std::vector<std::pair<int, std::string>> cells,
                     int columns = 30) {
  // Cells that are not given stay empty. The code goes in first, so an entry for index 2 in the
  // list would replace it.
  std::vector<std::string> row(columns);
  row[2] = code;
  for (auto& [i, v] : cells) row[i] = v;
  std::string out;
  for (int i = 0; i < columns; ++i) out += (i ? std::string(1, delimiter) : "") + row[i];
  return out + "\n";
}

TEST(ProjectGcCsv, DelimiterDetection) {
  EXPECT_EQ(detect_csv_delimiter("Code;FP;Archiviert\nGC1;2;0"), ';');
  // The first line decides: its two commas win although the second line has more semicolons.
  EXPECT_EQ(detect_csv_delimiter("Code,FP,Archiviert\nGC1;2;0;1;1"), ',');
  EXPECT_EQ(detect_csv_delimiter("a,b;c\n;;;;"), ',');  // a tie in the first line is ','
  // Blank lines and a line without either delimiter are passed over. The commas inside quotes do
  // not count, so the last line has two semicolons against none.
  EXPECT_EQ(detect_csv_delimiter("\n\nplain\n\"x,y,z\";b;c\n"), ';');
  EXPECT_EQ(detect_csv_delimiter("\"a\"\"b,c\""), ',');
  EXPECT_EQ(detect_csv_delimiter(""), ',');
}

TEST(ProjectGcCsv, SplitsQuotedFields) {
  auto rows = split_csv_rows("a;\"b;\"\"c\"\"\";  \"d\";\"e\"f\"\r\n\r\nx", ';');
  ASSERT_EQ(rows.size(), 3u);
  // Inside quotes the delimiter is text and a doubled quote is one quote. A quote after leading
  // blanks is kept literally, and so is whatever follows a closing quote: "e"f" becomes ef".
  EXPECT_EQ(rows[0], (std::vector<std::string>{"a", "b;\"c\"", "  \"d\"", "ef\""}));
  // A blank line is a row with one empty cell here; dropping such rows is left to the parser.
  EXPECT_EQ(rows[1], (std::vector<std::string>{""}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"x"}));
}

TEST(ProjectGcCsv, GermanHeaderWithSemicolonsAndEnglishWithCommasReadTheSame) {
  // The literals are split after the hex escapes because an escape takes every following hex
  // digit: the C of "Code" and the 2 of "234" would otherwise belong to it. The bytes C2 A0 are a
  // no-break space used as a thousands separator.
  std::string german =
      "\xEF\xBB\xBF"
      "Code;FP;Archiviert;Deaktiviert;Gefunden\n"
      "gc100;12;0;1;ja\n"
      " GC200 ;1\xC2\xA0"
      "234;WAHR;nein;\n"
      "GC300;-5; Yes ;x;1\n";
  std::string english =
      "\"GC Code\",\"Favorite Points\",Archived,Disabled,Found\r\n"
      "gc100,12,0,1,ja\r\n"
      "GC200,1 234,wahr,nein,\r\n"
      "GC300,-5,Yes,x,1\r\n";
  for (const auto& text : {german, english}) {
    auto parse = parse_project_gc_csv(text);
    ASSERT_EQ(parse.rows.size(), 3u);
    EXPECT_EQ(parse.skipped, 0u);
    const auto& r = parse.rows;
    EXPECT_EQ(r[0].code, "GC100");
    EXPECT_EQ(r[0].favorite_points, 12);
    EXPECT_FALSE(r[0].archived);
    EXPECT_TRUE(r[0].disabled);
    EXPECT_TRUE(r[0].found);
    EXPECT_EQ(r[1].code, "GC200");
    EXPECT_EQ(r[1].favorite_points, 1234);
    EXPECT_TRUE(r[1].archived);
    EXPECT_FALSE(r[1].disabled);
    EXPECT_FALSE(r[1].found);
    // -5 is no valid number of points, so the value is missing rather than negative, and the row
    // itself is kept.
    EXPECT_FALSE(r[2].favorite_points);
    EXPECT_TRUE(r[2].archived);
    EXPECT_FALSE(r[2].disabled);
    EXPECT_TRUE(r[2].found);
  }
}

TEST(ProjectGcCsv, FlagWordsAndFavoritePoints) {
  for (const char* yes : {"1", "j", "J", "y", "Ja", "jA", " Yes ", "TRUE", "true", "wahr", "WAHR"})
    EXPECT_TRUE(parse_csv_bool(yes)) << yes;
  for (const char* no : {"", "0", "x", "nein", "no", "false", "2", "yes please", "N"})
    EXPECT_FALSE(parse_csv_bool(no)) << no;

  // Sends the cell through a complete one-row file, so a cell with a comma in it has to bring its
  // own quotes.
  auto fp = [](const std::string& cell) {
    auto parse = parse_project_gc_csv("code,fp\nGC1," + cell + "\n");
    return parse.rows.at(0).favorite_points;
  };
  EXPECT_EQ(fp("+7"), 7);
  EXPECT_EQ(fp("-0"), 0);
  EXPECT_EQ(fp("\"1 234\""), 1234);
  EXPECT_EQ(fp("9223372036854775807"), INT64_MAX);
  // EXPECT_FALSE tests for a missing value, not for zero; "-0" above gives a present 0. A blank
  // may separate thousands but a point or comma may not, and one more than INT64_MAX is dropped
  // instead of wrapping.
  for (const char* bad : {"1.234", "\"1,234\"", "-5", "9223372036854775808", "+-1", "abc", "", "+"})
    EXPECT_FALSE(fp(bad)) << bad;
}

TEST(ProjectGcCsv, BadCodesAreSkippedAndBlankRowsIgnored) {
  // Blank rows before the header and the ";;" row are ignored without being counted. Skipped are
  // "GC 2", the code of 21 characters, "GC.1" and the row with an empty code. The code of 20
  // characters is still accepted.
  auto parse = parse_project_gc_csv(
      "\n\n  ;  \ncode;fp\nGC1;1\n;;\nGC 2;3\nGC123456789012345678X;1\nGC12345678901234567X;2\nGC.1;1\n;5\n");
  ASSERT_EQ(parse.rows.size(), 2u);
  EXPECT_EQ(parse.rows[1].code, "GC12345678901234567X");
  EXPECT_EQ(parse.skipped, 4u);
}

TEST(ProjectGcCsv, WideLayouts) {
  // Header-less: the first line is data; fp at 24, archived 27, disabled 29, found 0.
  std::string headerless = wide_row("gc12abc", ',', {{24, "17"}, {27, "1"}, {0, "1"}}) +
                           wide_row("GC12ABD", ',', {{29, "ja"}}) + wide_row("GC12ABE", ',', {{24, "3"}}, 25);
  // The third row has 25 columns, so index 24 is its last cell: the points are read and the flags
  // beyond it stay off.
  auto parse = parse_project_gc_csv(headerless);
  ASSERT_EQ(parse.rows.size(), 3u);
  EXPECT_EQ(parse.rows[0].code, "GC12ABC");
  EXPECT_EQ(parse.rows[0].favorite_points, 17);
  EXPECT_TRUE(parse.rows[0].archived);
  EXPECT_TRUE(parse.rows[0].found);
  EXPECT_TRUE(parse.rows[1].disabled);
  EXPECT_EQ(parse.rows[2].favorite_points, 3);  // short rows read what they reach

  // A named code column in a wide header: missing columns take the wide positions.
  std::string named = wide_row("GCCode", ';', {{24, "Name"}}) + wide_row("GC9", ';', {{24, "8"}, {29, "1"}});
  // The header names the code column but no points or flag column. The 8 is still read from
  // position 24 and the flag from 29, and the header line itself does not become a row.
  parse = parse_project_gc_csv(named);
  ASSERT_EQ(parse.rows.size(), 1u);
  EXPECT_EQ(parse.rows[0].favorite_points, 8);
  EXPECT_TRUE(parse.rows[0].disabled);

  // 30 columns without a code column and no code in the third: not a Project-GC file.
  EXPECT_EQ(parse_error(wide_row("Titel", ',', {})),
            "Keine gültige Project-GC-CSV erkannt: Spalte „GC-Code“ wurde in der Kopfzeile nicht gefunden.");
  // With 29 columns in the first line the header-less layout is not accepted, even though the
  // third cell holds a code. The shorter row above passed because the line before it had already
  // settled the layout.
  EXPECT_EQ(parse_error(wide_row("GC12ABC", ',', {}, 29)),
            "Keine gültige Project-GC-CSV erkannt: Spalte „GC-Code“ wurde in der Kopfzeile nicht gefunden.");
}

TEST(ProjectGcCsv, FileErrors) {
  EXPECT_EQ(parse_error(""), "Die CSV-Datei enthält keine Daten.");
  EXPECT_EQ(parse_error("\xEF\xBB\xBF\r\n  \n;;\n"), "Die CSV-Datei enthält keine Daten.");
  // An underscore in the name is not recognized, while the stray quotes left around "gc-code" in
  // the next check do no harm.
  EXPECT_EQ(parse_error("GC_Code;FP\nGC1;2\n"),
            "Keine gültige Project-GC-CSV erkannt: Spalte „GC-Code“ wurde in der Kopfzeile nicht gefunden.");
  EXPECT_EQ(parse_error("\"\"gc-code\"\";fp\nGC1;2\n"), "no error");
}

TEST(ProjectGcCsv, SingleByteFallbackIsWindows1252) {
  // These bytes are not valid UTF-8. In Windows-1252, 84 and 93 are the German quotation marks and
  // E4 is "ä", which is no word for yes but does not spoil the row of GC2.
  auto parse = parse_project_gc_csv("Code;Gefunden\n\x84GC1\x93;1\nGC2;\xE4\n");
  EXPECT_EQ(parse.skipped, 1u);  // „GC1“ is no code
  ASSERT_EQ(parse.rows.size(), 1u);
  EXPECT_EQ(parse.rows[0].code, "GC2");
}

}  // namespace
}  // namespace trevanto::import

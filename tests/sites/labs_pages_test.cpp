/*
 * Checks how the texts read from a Labs page turn into dates, names, a page model and signatures.
 * A date text and the page language go through parse_found_date, and found_date_of gives the
 * stored form with its fixed time. The reader's JSON answer becomes sections with stages, and the
 * signatures are built from those sections. The tests share no state and touch no database, so
 * they can run in any order.
 */
#include "sites/labs/labs_pages.h"

#include <gtest/gtest.h>

namespace trevanto::sites::labs {
namespace {

struct DateCase {
  const char* text;
  const char* lang;
  const char* expected;  // "" for no date
};

TEST(LabsFoundDate, ParsesTheShownDateTexts) {
  // The language decides only when both slash numbers could be a month: 03/04/2024 is 3 April for
  // de-DE and 4 March for en-US. A number above 12 settles it alone, so 13/04/2024 is 13 April
  // even for en-US, and 13/14/2024 gives no date. Years 1999 and 2101 are refused, and 29 February
  // needs a leap year, which 2000 is and 2100 is not.
  const DateCase cases[] = {
      {"Gefunden: 12.03.2024", "de-DE", "2024-03-12"},
      {"2024-03-12", "en-US", "2024-03-12"},
      {"(2024-03-12)", "en-US", "2024-03-12"},
      {"12.3.2024", "de", "2024-03-12"},
      {"03/04/2024", "de-DE", "2024-04-03"},
      {"03/04/2024", "en-GB", "2024-04-03"},
      {"03/04/2024", "fr", "2024-04-03"},
      {"03/04/2024", "en-US", "2024-03-04"},
      {"03/04/2024", "", "2024-03-04"},
      {"03/04/2024", "d", "2024-03-04"},
      {"13/04/2024", "en-US", "2024-04-13"},
      {"04/13/2024", "de-DE", "2024-04-13"},
      {"13/14/2024", "en-US", ""},
      {"March 5, 2024", "en-US", "2024-03-05"},
      {"5. März 2024", "de-DE", "2024-03-05"},
      {"5 mars 2024", "fr", "2024-03-05"},
      {"Mar 5 2024", "en", "2024-03-05"},
      {"5 MÄRZ 2024", "de", "2024-03-05"},
      {"1 décembre 2023", "fr", "2023-12-01"},
      {"5 März", "de", ""},
      {"März 2024", "de", ""},
      {"1999-12-31", "en", ""},
      {"2101-01-01", "en", ""},
      {"29.02.2023", "de", ""},
      {"31.04.2024", "de", ""},
      {"29.02.2024", "de", "2024-02-29"},
      {"2000-02-29", "en", "2000-02-29"},
      {"2100-02-29", "en", ""},
      {"12/2024", "en", ""},
      {"2024", "en", ""},
      {"2024-03-12 12:30", "en", ""},
      {"Found on 2024-3-7 by you", "en", "2024-03-07"},
      {"+12.+3.2024", "de", "2024-03-12"},
      {"1a.03.2024", "de", ""},
      {"", "de", ""},
  };
  for (const auto& c : cases) {
    auto date = parse_found_date(c.text, c.lang);
    // A missing date is turned into an empty string, so a row expecting "" also fails when a date
    // is found where none should be.
    EXPECT_EQ(date ? date->text() : "", c.expected) << c.text << " / " << c.lang;
  }
}

TEST(LabsFoundDate, StoredFormCarriesTheFixedTime) {
  EXPECT_EQ(found_date_of("12.03.2024", "de"), "2024-03-12T23:50:00Z");
  // Text without a date gives nullopt, not an empty string, so callers can tell it from a stored
  // value.
  EXPECT_EQ(found_date_of("irgendwann", "de"), std::nullopt);
}

TEST(LabsFoundDate, DayFirstLanguages) {
  // Letter case does not matter, and a region may follow the language, as in fr-CA. English is day
  // first only with the region GB, so "en" and the cut-off "en-G" are not. Texts as short as "d"
  // or "" must also be handled.
  const std::pair<const char*, bool> cases[] = {
      {"de-DE", true}, {"DE", true},    {"fr-CA", true}, {"nl", true},     {"pl", true},  {"cs-CZ", true},
      {"es", true},    {"it-IT", true}, {"en-GB", true}, {"EN-gb", true},  {"en", false}, {"en-US", false},
      {"en-G", false}, {"d", false},    {"", false},     {"sv-SE", false},
  };
  for (auto [lang, expected] : cases) EXPECT_EQ(is_day_first_language(lang), expected) << lang;
}

TEST(LabsEntryName, JoinsOrPicksTheTitles) {
  EXPECT_EQ(labs_entry_name("Stadtrundgang", "Rathaus"), "Stadtrundgang: Rathaus");
  EXPECT_EQ(labs_entry_name("Stadtrundgang", ""), "Stadtrundgang");
  EXPECT_EQ(labs_entry_name("", "Rathaus"), "Rathaus");
  EXPECT_EQ(labs_entry_name("", ""), std::nullopt);
}

// Titles and date texts are trimmed, but the language is kept with its blanks. An entry of the
// wrong type still takes its place as an empty one: the 5, the "x" and the section 7 leave three
// stages and three sections, so positions match the answer.
TEST(LabsPageModel, ReadsTheReaderAnswerAndToleratesOtherShapes) {
  Json answer = Json::parse(R"({"lang":" de-DE ","sections":[
      {"adventureTitle":"  Altstadt  ","items":[{"stageTitle":" Brunnen ","dateText":" 12.03.2024 "},
                                               {"stageTitle":5},"x"]},
      {"items":"none"}, 7]})");
  LabsPage page = parse_labs_page(answer);
  EXPECT_EQ(page.lang, " de-DE ");
  // ASSERT stops the test here, since the lines below index into the vector and would run past its
  // end.
  ASSERT_EQ(page.sections.size(), 3u);
  EXPECT_EQ(page.sections[0].adventure_title, "Altstadt");
  ASSERT_EQ(page.sections[0].stages.size(), 3u);
  EXPECT_EQ(page.sections[0].stages[0].stage_title, "Brunnen");
  EXPECT_EQ(page.sections[0].stages[0].date_text, "12.03.2024");
  EXPECT_EQ(page.sections[0].stages[1].stage_title, "");
  EXPECT_EQ(page.sections[0].stages[2].date_text, "");
  EXPECT_TRUE(page.sections[1].stages.empty());
  EXPECT_EQ(page.sections[2].adventure_title, "");

  // A wrong shape at the top level gives an empty page and no exception.
  for (const char* other : {"null", "[1,2]", "\"text\"", R"({"lang":3,"sections":{}})"}) {
    LabsPage empty = parse_labs_page(Json::parse(other));
    EXPECT_EQ(empty.lang, "") << other;
    EXPECT_TRUE(empty.sections.empty()) << other;
  }
}

// A section's signature is its title, then "|stage@date" for each stage, all in lower case
// including the date text. Sections are joined with "||", and one without stages is its title
// alone.
TEST(LabsSignatures, IgnoreLetterCaseByTheUnicodeRules) {
  LabsSection a{"Ärger im Ödland", {{"Stufe EINS", "12.03.2024"}, {"Zwei", "Mär 5"}}};
  LabsSection b{"ärger im ödland", {{"stufe eins", "12.03.2024"}, {"zwei", "MÄR 5"}}};
  EXPECT_EQ(labs_section_signature(a), "ärger im ödland|stufe eins@12.03.2024|zwei@mär 5");
  EXPECT_EQ(labs_section_signature(a), labs_section_signature(b));
  EXPECT_EQ(labs_page_signature({a, b}), labs_section_signature(a) + "||" + labs_section_signature(b));
  EXPECT_EQ(labs_page_signature({LabsSection{"Solo", {}}}), "solo");
  // Only the first date differs, 13 instead of 12 March, and that must be enough to change the
  // signature.
  LabsSection other_date{"Ärger im Ödland", {{"Stufe EINS", "13.03.2024"}, {"Zwei", "Mär 5"}}};
  EXPECT_NE(labs_section_signature(a), labs_section_signature(other_date));
}

}  // namespace
}  // namespace trevanto::sites::labs

// The Adventure Lab log pages as the found-Labs import reads them: the page model built from the section
// reader's answer, the signatures that recognise a page already read, the name of a found stage and the
// found date parsed from the date text the page shows. Pure text work.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace trevanto::sites::labs {

struct LabsStage {
  std::string stage_title;
  std::string date_text;
};

struct LabsSection {
  std::string adventure_title;
  std::vector<LabsStage> stages;
};

struct LabsPage {
  std::string lang;  // as the page gave it, not trimmed
  std::vector<LabsSection> sections;
};

// One found stage for the save: its name and the found date ("YYYY-MM-DDT23:50:00Z") when one was read.
struct FoundLabEntry {
  std::string name;
  std::optional<std::string> found_date;
};

struct FoundDay {
  int year = 0;
  int month = 0;
  int day = 0;
  std::string text() const;  // "YYYY-MM-DD"
  bool operator==(const FoundDay&) const = default;
};

// The time of day stored with every found date read from the log pages.
inline constexpr std::string_view kFoundTimeSuffix = "T23:50:00Z";

// The page model of the section reader's answer {lang, sections: [{adventureTitle, items: [{stageTitle,
// dateText}]}]}; anything of another shape gives empty texts.
LabsPage parse_labs_page(const Json& result);

// The section's titles and dates, lower-cased: "title|stage@date|stage@date".
std::string labs_section_signature(const LabsSection& section);
// The section signatures joined with "||".
std::string labs_page_signature(const std::vector<LabsSection>& sections);

// "{adventure}: {stage}", or the one title that is not empty; none when both are empty.
std::optional<std::string> labs_entry_name(std::string_view adventure_title, std::string_view stage_title);

// Whether dates with "/" read day first on a page in this language.
bool is_day_first_language(std::string_view lang);

// The date in a text such as "Gefunden: 12.03.2024", "03/04/2024" or "5. März 2024"; none when there is
// no valid date between 2000 and 2100.
std::optional<FoundDay> parse_found_date(std::string_view text, std::string_view lang);

// The found date to store for a date text: the parsed day with the fixed time, or none.
std::optional<std::string> found_date_of(std::string_view date_text, std::string_view lang);

}  // namespace trevanto::sites::labs

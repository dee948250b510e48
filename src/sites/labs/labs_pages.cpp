/*
 * Turns the section reader's JSON into a page model and reads calendar days out of the date texts.
 * parse_labs_page builds the sections and stages, and the signature functions reduce them to
 * lower-cased strings that can be compared. found_date_of takes its day from parse_found_date,
 * which tries the words as numeric dates first and then looks for a month name. Both ways end in
 * valid_day, so a day that comes back exists in the calendar. The functions keep no state between
 * calls and need no particular order.
 */
#include "sites/labs/labs_pages.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

#include "util/utf8_text.h"

namespace trevanto::sites::labs {

namespace {

// A value that is no object, a missing key and a non-string all give an empty text, so one odd
// element does not stop the rest of the page from being read.
std::string trimmed_text(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return std::string(util::trim_unicode(it->get_ref<const std::string&>()));
}

// The text split at runs of Unicode white space.
std::vector<std::string> split_words(std::string_view text) {
  const std::string collapsed = util::collapse_unicode_space(text);
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < collapsed.size()) {
    std::size_t end = collapsed.find(' ', start);
    if (end == std::string::npos) end = collapsed.size();
    // Skips the empty piece that a leading space would produce.
    if (end > start) words.push_back(collapsed.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Keeps empty parts: "1..2024" gives "1", "" and "2024", and read_number later refuses the empty
// one. A text without the separator comes back as one part.
std::vector<std::string_view> split_at(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// An unsigned decimal number of ASCII digits with an optional leading "+".
std::optional<int> read_number(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  // Nine digits are at most 999999999, which fits a 32-bit int, so the loop below cannot overflow.
  // The length is checked after the plus sign is gone.
  if (part.empty() || part.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Both century cases lie in the accepted range: 2000 is a leap year because 400 divides it, 2100
// is not.
bool is_leap_year(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

std::optional<FoundDay> valid_day(int year, int month, int day) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 2000 || year > 2100 || month < 1 || month > 12) return std::nullopt;
  // The month was checked above, so the index stays within the table. February 2024 gives 28 + 1 =
  // 29 days, February 2100 gives 28.
  int last = kDays[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
  if (day < 1 || day > last) return std::nullopt;
  return FoundDay{year, month, day};
}

// Three parts split at `separator`; the part at `year_index` must be four characters long.
std::optional<std::array<int, 3>> three_numbers(std::string_view core, char separator,
                                                std::size_t year_index) {
  auto parts = split_at(core, separator);
  // Demanding four characters for the year refuses short forms: "12.03.24" has a last part of two
  // characters and gives none.
  if (parts.size() != 3 || parts[year_index].size() != 4) return std::nullopt;
  std::array<int, 3> numbers{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = read_number(parts[i]);
    if (!n) return std::nullopt;
    numbers[i] = *n;
  }
  return numbers;
}

bool is_date_char(char c) { return c == '-' || c == '.' || c == '/' || (c >= '0' && c <= '9'); }

// Cuts the characters around the date away, so "(12.03.2024)," is read as "12.03.2024". The
// separator decides the order of the parts: "-" means year first, "." means day first, and "/"
// depends on the values and the language. A "-" or "." reading that fails falls through to the
// next separator.
std::optional<FoundDay> numeric_date(std::string_view token, bool day_first) {
  std::size_t first = 0;
  while (first < token.size() && !is_date_char(token[first])) ++first;
  if (first == token.size()) return std::nullopt;
  // Needs no lower bound, because the character at first is known to be a date character and stops
  // the loop.
  std::size_t last = token.size() - 1;
  while (!is_date_char(token[last])) --last;
  std::string_view core = token.substr(first, last - first + 1);

  if (core.find('-') != std::string_view::npos) {
    if (auto n = three_numbers(core, '-', 0))
      if (auto date = valid_day((*n)[0], (*n)[1], (*n)[2])) return date;
  }
  if (core.find('.') != std::string_view::npos) {
    if (auto n = three_numbers(core, '.', 2))
      if (auto date = valid_day((*n)[2], (*n)[1], (*n)[0])) return date;
  }
  if (core.find('/') != std::string_view::npos) {
    if (auto n = three_numbers(core, '/', 2)) {
      int a = (*n)[0];
      int b = (*n)[1];
      int year = (*n)[2];
      // A number above 12 can only be the day, so "03/25/2024" and "25/03/2024" both give 25 March
      // in any language. Only when both could be months does day_first decide: "03/04/2024" is 3
      // April with it and 4 March without. Two numbers above 12 give none.
      if (a <= 12 && b > 12) return valid_day(year, a, b);
      if (a > 12 && b <= 12) return valid_day(year, b, a);
      if (a <= 12 && b <= 12) return day_first ? valid_day(year, b, a) : valid_day(year, a, b);
    }
  }
  return std::nullopt;
}

struct MonthName {
  std::string_view name;
  int month;
};

// Names must be lower case, since text_date lower-cases a word before the exact comparison. The
// array size must equal the number of entries: a surplus slot would hold an empty name with month
// 0, and that would match every word without letters.
constexpr std::array<MonthName, 50> kMonthNames = {{
    {"jan", 1},       {"januar", 1},    {"january", 1},  {"janvier", 1},  {"feb", 2},       {"februar", 2},
    {"february", 2},  {"fevrier", 2},   {"février", 2},  {"mar", 3},      {"mär", 3},       {"mars", 3},
    {"march", 3},     {"märz", 3},      {"maerz", 3},    {"apr", 4},      {"april", 4},     {"avril", 4},
    {"may", 5},       {"mai", 5},       {"jun", 6},      {"june", 6},     {"juni", 6},      {"juin", 6},
    {"jul", 7},       {"july", 7},      {"juli", 7},     {"juillet", 7},  {"aug", 8},       {"aout", 8},
    {"août", 8},      {"august", 8},    {"sep", 9},      {"sept", 9},     {"september", 9}, {"septembre", 9},
    {"oct", 10},      {"okt", 10},      {"october", 10}, {"oktober", 10}, {"octobre", 10},  {"nov", 11},
    {"november", 11}, {"novembre", 11}, {"dec", 12},     {"dez", 12},     {"december", 12}, {"dezember", 12},
    {"decembre", 12}, {"décembre", 12},
}};

std::optional<int> month_of(std::string_view name) {
  for (const auto& m : kMonthNames)
    if (m.name == name) return m.month;
  return std::nullopt;
}

// A letter for the month names: an ASCII letter, or an alphabetic character above U+00A9.
bool is_name_letter(UChar32 cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return cp > 0xA9 && u_isalpha(cp);
}

// The token without the characters at both ends that are not name letters.
std::string_view strip_to_letters(std::string_view token) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(token.data());
  const auto length = static_cast<std::int32_t>(token.size());
  std::int32_t begin = 0;
  std::int32_t end = 0;  // one past the last letter
  bool any = false;
  std::int32_t i = 0;
  while (i < length) {
    std::int32_t at = i;
    UChar32 cp = 0;
    // Advances i past the whole code point, so end lands behind the last letter's final byte.
    // Ill-formed bytes give a negative value and count as non-letters. Characters between two
    // letters stay; only the ends are cut.
    U8_NEXT(bytes, i, length, cp);
    if (cp >= 0 && is_name_letter(cp)) {
      if (!any) begin = at;
      any = true;
      end = i;
    }
  }
  if (!any) return {};
  return token.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// Collects month, year and day from the words in whatever order they come. In "5. März 2024" the
// first word gives day 5, the second month 3 and the third year 2024, so the result is 2024-03-05.
std::optional<FoundDay> text_date(std::string_view text) {
  auto words = split_words(text);
  if (words.size() < 3) return std::nullopt;
  std::optional<int> month;
  std::optional<int> year;
  std::optional<int> day;
  for (const auto& word : words) {
    if (!month) {
      if (auto m = month_of(util::unicode_lower(strip_to_letters(word)))) {
        month = m;
        // The word that named the month is used up; digits in it do not count as day or year.
        continue;
      }
    }
    // Other characters in the word are dropped, so "5th" gives 5 and "2024," gives 2024. The first
    // fitting word wins for each value, and the length checks keep std::stoi within range.
    std::string digits;
    for (char c : word)
      if (c >= '0' && c <= '9') digits += c;
    if (digits.size() == 4 && !year) {
      year = std::stoi(digits);
    } else if ((digits.size() == 1 || digits.size() == 2) && !day) {
      day = std::stoi(digits);
    }
  }
  if (!month || !year || !day) return std::nullopt;
  return valid_day(*year, *month, *day);
}

}  // namespace

std::string FoundDay::text() const { return fmt::format("{:04}-{:02}-{:02}", year, month, day); }

LabsPage parse_labs_page(const Json& result) {
  LabsPage page;
  if (!result.is_object()) return page;
  if (auto it = result.find("lang"); it != result.end() && it->is_string())
    page.lang = it->get<std::string>();
  auto sections = result.find("sections");
  // Without a section list the page still carries the language read above.
  if (sections == result.end() || !sections->is_array()) return page;
  for (const auto& element : *sections) {
    LabsSection section;
    section.adventure_title = trimmed_text(element, "adventureTitle");
    if (element.is_object()) {
      if (auto items = element.find("items"); items != element.end() && items->is_array()) {
        for (const auto& item : *items)
          section.stages.push_back({trimmed_text(item, "stageTitle"), trimmed_text(item, "dateText")});
      }
    }
    // An element of the wrong shape is added too, with an empty title and no stages, so the model
    // has one section per array element.
    page.sections.push_back(std::move(section));
  }
  return page;
}

std::string labs_section_signature(const LabsSection& section) {
  std::string signature = util::unicode_lower(section.adventure_title);
  for (const auto& stage : section.stages) {
    signature += '|';
    signature += util::unicode_lower(stage.stage_title);
    signature += '@';
    signature += util::unicode_lower(stage.date_text);
  }
  return signature;
}

std::string labs_page_signature(const std::vector<LabsSection>& sections) {
  std::string signature;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) signature += "||";
    signature += labs_section_signature(sections[i]);
  }
  return signature;
}

std::optional<std::string> labs_entry_name(std::string_view adventure_title, std::string_view stage_title) {
  if (!adventure_title.empty() && !stage_title.empty())
    return fmt::format("{}: {}", adventure_title, stage_title);
  if (!adventure_title.empty()) return std::string(adventure_title);
  if (!stage_title.empty()) return std::string(stage_title);
  return std::nullopt;
}

bool is_day_first_language(std::string_view lang) {
  // An empty or one-letter language counts as not day first.
  if (lang.size() < 2) return false;
  std::string lower = util::ascii_lower(lang);
  static constexpr std::array<std::string_view, 7> kDayFirst = {"de", "fr", "nl", "pl", "cs", "es", "it"};
  for (auto prefix : kDayFirst)
    if (lower.compare(0, 2, prefix) == 0) return true;
  return lower.compare(0, 5, "en-gb") == 0;
}

std::optional<FoundDay> parse_found_date(std::string_view text, std::string_view lang) {
  std::string_view rest = util::trim_unicode(text);
  // Drops a label up to the first colon, so "Gefunden: 12.03.2024" leaves "12.03.2024" and the
  // label's words take no part in the search.
  if (auto colon = rest.find(':'); colon != std::string_view::npos)
    rest = util::trim_unicode(rest.substr(colon + 1));
  const bool day_first = is_day_first_language(lang);
  // The first word that gives a valid date wins; the month-name search runs only when no single
  // word does.
  for (const auto& word : split_words(rest))
    if (auto date = numeric_date(word, day_first)) return date;
  return text_date(rest);
}

std::optional<std::string> found_date_of(std::string_view date_text, std::string_view lang) {
  auto day = parse_found_date(date_text, lang);
  if (!day) return std::nullopt;
  return day->text() + std::string(kFoundTimeSuffix);
}

}  // namespace trevanto::sites::labs

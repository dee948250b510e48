// Fuzz target: each input as what the site automations read: the Adventure Lab section reader's answer
// (JSON) and the date texts it holds, Project-GC codes (one a line), the pocket-query name filter and the
// pocket-query settings JSON. What comes out must hold: found dates are real days of 2000..2100, GC codes
// are "GC" and ASCII letters and digits in capitals, batches keep every code, settings survive their own
// JSON text unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sites/labs/labs_pages.h"
#include "sites/pgc/pgc_codes.h"
#include "sites/pq/pq_housekeeping.h"
#include "sites/pq/pq_settings.h"
#include "util/strict_json.h"

using namespace trevanto;

namespace {

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

void check_day(const sites::labs::FoundDay& day) {
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day.year < 2000 || day.year > 2100 || day.month < 1 || day.month > 12 || day.day < 1) __builtin_trap();
  int length = lengths[day.month - 1] + (day.month == 2 && leap(day.year) ? 1 : 0);
  if (day.day > length || day.text().size() != 10) __builtin_trap();
}

void check_found_date(std::string_view date_text, std::string_view lang) {
  if (auto day = sites::labs::parse_found_date(date_text, lang)) check_day(*day);
  if (auto stored = sites::labs::found_date_of(date_text, lang)) {
    if (stored->size() != 10 + sites::labs::kFoundTimeSuffix.size()) __builtin_trap();
  }
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Labs: the reader's answer, then the input as a date text in a few languages.
  Json answer = Json::parse(text, nullptr, false);
  if (!answer.is_discarded()) {
    auto page = sites::labs::parse_labs_page(answer);
    (void)sites::labs::labs_page_signature(page.sections);
    for (const auto& section : page.sections) {
      for (const auto& stage : section.stages) {
        (void)sites::labs::labs_entry_name(section.adventure_title, stage.stage_title);
        check_found_date(stage.date_text, page.lang);
      }
    }
  }
  const std::size_t newline = text.find('\n');
  check_found_date(text.substr(newline == std::string_view::npos ? 0 : newline + 1), text.substr(0, newline));
  for (std::string_view lang : {"de", "en-US", "fr", ""}) check_found_date(text, lang);

  // Project-GC codes.
  auto codes = sites::pgc::valid_gc_codes(lines_of(text));
  for (const std::string& code : codes) {
    if (code.size() < 3 || !code.starts_with("GC")) __builtin_trap();
    for (char c : code)
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) __builtin_trap();
  }
  std::size_t batched = 0;
  for (const auto& batch : sites::pgc::code_batches(codes)) {
    if (batch.empty() || batch.size() > sites::pgc::kBatchSize) __builtin_trap();
    batched += batch.size();
    (void)sites::pgc::join_codes(batch);
  }
  if (batched != codes.size()) __builtin_trap();
  if (sites::pgc::list_name_or_default(text).empty()) __builtin_trap();

  // Pocket-query name filter: include terms before the first newline, exclude terms after it.
  auto include = sites::split_filter_terms(text.substr(0, newline));
  auto exclude = sites::split_filter_terms(newline == std::string_view::npos ? "" : text.substr(newline + 1));
  for (const auto& term : include)
    if (term.empty()) __builtin_trap();
  (void)sites::pq_link_matches_filter(text, include, exclude);
  (void)sites::own_name_of(std::string(text));
  (void)sites::normalized_gc_code(text);

  // Pocket-query settings: what is read must come back unchanged from its own JSON text.
  if (auto node = util::parse_strict_json(text)) {
    std::string error;
    if (auto settings = sites::read_pq_housekeeping_settings(*node, &error)) {
      auto again = util::parse_strict_json(sites::serialize_pq_housekeeping_settings(*settings));
      if (!again) __builtin_trap();
      auto reread = sites::read_pq_housekeeping_settings(*again, &error);
      if (!reread || !(*reread == *settings)) __builtin_trap();
    }
  }
  return 0;
}

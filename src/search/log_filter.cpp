/*
 * Picks caches by what their logs contain. JSON is read into groups of rules, which
 * prepare_log_rules flattens into one normalised rule list; a scan of cache_logs then records, per
 * rule, the codes of caches with a matching log, and a scan of caches folds those hits through the
 * groups. The rule index ties the steps together: it addresses the prepared rule, its row of hit
 * flags and the reference a group holds. run_log_filter holds the state mutex across both scans.
 */
#include "search/log_filter.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/app_state.h"
#include "search/byte_search.h"
#include "sqlite/shard_reads.h"
#include "sqlite/sql_rows.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::search {

namespace {

// With a minimum of 0 the too-short check in read_record cannot fire; positions left off the end
// of an array count as absent fields.
constexpr ArrayForm kAnyLength{0, ""};
constexpr std::string_view kScanError = "Log-Filter konnte nicht ausgeführt werden: ";
constexpr std::string_view kCacheError = "Log-Filter fehlgeschlagen: ";

// The order of the field list fixes both the indices used below and the positions of the array
// form, so the two must change together. A two-element array fills text and op, and the combinator
// falls back to "and".
LogFilterRule read_rule(const Json& value) {
  auto fields = read_record(value, "LogFilterRule",
                            {{"text", false}, {"operator", false}, {"logType", false}, {"combinator", false}},
                            kAnyLength);
  LogFilterRule rule;
  rule.text = read_text_field(fields[0]);
  rule.op = read_text_field(fields[1]);
  rule.log_type = read_text_field(fields[2]);
  rule.combinator = read_text_field(fields[3], "and");
  return rule;
}

LogFilterGroup read_group(const Json& value) {
  auto fields = read_record(value, "LogFilterGroup", {{"combinator", false}, {"rules", false}}, kAnyLength);
  LogFilterGroup group;
  group.combinator = read_text_field(fields[0], "and");
  // A missing rules field reads as an empty list; such a group is dropped later by
  // prepare_log_rules.
  for (const Json& rule : read_list_field(fields[1])) group.rules.push_back(read_rule(rule));
  return group;
}

// The transparent hash, paired with std::equal_to<>, allows lookups by string_view without
// building a std::string for each log row.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// GC codes of the scanned logs, each numbered once; a rule's hit set is a flag per number.
class CodeTable {
 public:
  // Entries are never removed, so the size is the next free number: the first three distinct codes
  // get 0, 1 and 2. A number has meaning only within its own table.
  std::size_t number_of(std::string_view code) {
    auto it = numbers_.find(code);
    if (it != numbers_.end()) return it->second;
    const std::size_t n = numbers_.size();
    numbers_.emplace(std::string(code), n);
    return n;
  }
  std::optional<std::size_t> find(std::string_view code) const {
    auto it = numbers_.find(code);
    if (it == numbers_.end()) return std::nullopt;
    return it->second;
  }
  std::size_t size() const { return numbers_.size(); }
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (const auto& [code, number] : numbers_) visit(code, number);
  }

 private:
  std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>> numbers_;
};

struct HitSets {
  CodeTable codes;
  std::vector<std::vector<bool>> hits;  // [rule][code number]

  bool contains(std::size_t rule, std::size_t code) const {
    // Flag rows grow only as far as their highest hits need, so a number past the end simply means
    // no hit.
    return code < hits[rule].size() && hits[rule][code];
  }
  void add(std::size_t rule, std::size_t code) {
    // At least doubling keeps repeated growth cheap: a row of 4 flags asked for code 4 grows to
    // max(5, 8) = 8, an empty row asked for code 6 to 7.
    if (hits[rule].size() <= code) hits[rule].resize(std::max(code + 1, hits[rule].size() * 2), false);
    hits[rule][code] = true;
  }
};

bool is_text_column(const sqlite::Statement& statement, int column) {
  return statement.column_type(column) == SQLITE_TEXT;
}

// One pass over every log, or over the logs whose rowid lies in `range`.
HitSets gather_hits(sqlite3* db, const std::vector<PreparedLogRule>& rules, const sqlite::RowidRange* range) {
  std::string sql = "SELECT gc_code, log_type, finder, text FROM cache_logs";
  if (range) sql += " WHERE rowid >= ?1 AND rowid <= ?2";
  sqlite::Statement scan = sqlite::or_fail(kScanError, [&] { return sqlite::Statement(db, sql); });
  if (range) sqlite::or_fail(kScanError, [&] { scan.bind(1, range->first).bind(2, range->last); });
  HitSets sets;
  // Rules that never hit need a row too, since contains() indexes by rule without a bounds check.
  sets.hits.resize(rules.size());
  std::string row_type;
  std::string lowered_text;
  std::string lowered_finder;
  std::string last_code;
  std::size_t last_number = 0;
  // Without this flag a first log with an empty code would equal the initial last_code and use
  // number 0 without entering the table.
  bool have_last = false;
  for (;;) {
    // A failing scan is an error, never a silently shortened answer.
    if (!sqlite::or_fail(kScanError, [&] { return scan.step(); })) break;
    // A null or other non-text value in one of the four columns drops the log for all rules, even
    // for those that look at the type alone.
    if (!is_text_column(scan, 0) || !is_text_column(scan, 1) || !is_text_column(scan, 2) ||
        !is_text_column(scan, 3))
      continue;
    // Logs of one cache mostly follow each other: the last code's number is reused.
    const std::string_view code_text = sqlite::column_view(scan, 0);
    if (!have_last || code_text != last_code) {
      last_number = sets.codes.number_of(code_text);
      // Copied because SQLite's column memory does not outlast the next step.
      last_code.assign(code_text);
      have_last = true;
    }
    const std::size_t code = last_number;
    // Lower-casing waits until a rule needs it and is then shared by the remaining rules of this
    // row.
    bool type_lowered = false;
    bool texts_lowered = false;
    for (std::size_t r = 0; r < rules.size(); ++r) {
      // One matching log is enough for a cache, so later logs of the same code skip this rule.
      if (sets.contains(r, code)) continue;
      const PreparedLogRule& rule = rules[r];
      if (rule.log_type) {
        if (!type_lowered) {
          row_type = util::unicode_lower(sqlite::column_view(scan, 1));
          type_lowered = true;
        }
        if (*rule.log_type != row_type) continue;
      }
      // A rule without text is met by its type alone; prepare_log_rules has dropped rules that
      // have neither.
      if (rule.text.empty()) {
        sets.add(r, code);
        continue;
      }
      if (!texts_lowered) {
        lowered_text = util::unicode_lower(sqlite::column_view(scan, 3));
        lowered_finder = util::unicode_lower(sqlite::column_view(scan, 2));
        texts_lowered = true;
      }
      // Type and words must match in the same log, but the words may stand in its text or its
      // finder.
      if (contains_bytes(lowered_text, rule.text) || contains_bytes(lowered_finder, rule.text))
        sets.add(r, code);
    }
  }
  return sets;
}

// Adds a part's hits to `into`.
void merge_hits(HitSets& into, const HitSets& part) {
  // Parts number their codes independently, so number 0 may mean different caches in two parts;
  // hits are carried over by code.
  part.codes.for_each([&](const std::string& code, std::size_t number) {
    std::optional<std::size_t> merged;
    for (std::size_t r = 0; r < part.hits.size(); ++r) {
      if (!part.contains(r, number)) continue;
      // A code gets a merged number only once a rule has hit it. Codes without hits stay out,
      // which the final lookup treats the same way.
      if (!merged) merged = into.codes.number_of(code);
      into.add(r, *merged);
    }
  });
}

// Every log's hits; on a large table the logs are read in rowid parts on threads of their own.
HitSets gather_all_hits(sqlite3* db, const std::vector<PreparedLogRule>& rules) {
  // Separate subqueries let SQLite answer each from one end of the table; min and max in a single
  // aggregate would read all of it.
  sqlite::Statement span = sqlite::or_fail(kScanError, [&] {
    return sqlite::Statement(
        db, "SELECT (SELECT min(rowid) FROM cache_logs), (SELECT max(rowid) FROM cache_logs)");
  });
  std::vector<sqlite::RowidRange> ranges;
  // An empty table yields nulls, which leaves the ranges empty and leads to the single scan at the
  // end.
  if (sqlite::or_fail(kScanError, [&] { return span.step(); }) && !span.is_null(0) && !span.is_null(1))
    ranges = sqlite::shard_ranges(span.column_int64(0), span.column_int64(1));
  if (ranges.size() > 1) {
    // Sized before the reads start, so each range writes its own element and no reallocation can
    // move one.
    std::vector<HitSets> parts(ranges.size());
    const bool parallel = sqlite::run_shard_reads(
        db, ranges, [&](sqlite3* reader, const sqlite::RowidRange& range, std::size_t index) {
          parts[index] = gather_hits(reader, rules, &range);
        });
    // Otherwise the parts are discarded and all logs are read again over `db`.
    if (parallel) {
      HitSets sets;
      sets.hits.resize(rules.size());
      for (const HitSets& part : parts) merge_hits(sets, part);
      return sets;
    }
  }
  return gather_hits(db, rules, nullptr);
}

// The codes of the caches `keep(code)` accepts, in id order. The codes come from the covering code index
// (a table scan would read every description as well); the order is restored here.
template <typename Keep>
std::vector<std::string> scan_caches(sqlite3* db, Keep&& keep) {
  sqlite::Statement scan =
      sqlite::or_fail(kCacheError, [&] { return sqlite::Statement(db, "SELECT id, gc_code FROM caches"); });
  std::vector<std::pair<std::int64_t, std::string>> caches;
  for (;;) {
    if (!sqlite::or_fail(kCacheError, [&] { return scan.step(); })) break;
    if (!is_text_column(scan, 1)) continue;
    caches.emplace_back(scan.column_int64(0), std::string(sqlite::column_view(scan, 1)));
  }
  // Sorting by id also means that `keep` runs only after the scan has ended.
  std::sort(caches.begin(), caches.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> codes;
  for (auto& [id, code] : caches)
    if (keep(std::string_view(code))) codes.push_back(std::move(code));
  return codes;
}

}  // namespace

std::vector<LogFilterGroup> read_log_filter_groups(const Json& value) {
  std::vector<LogFilterGroup> groups;
  // The value is passed by address and so never counts as absent: a JSON null throws instead of
  // meaning no groups.
  for (const Json& group : read_list_field(&value)) groups.push_back(read_group(group));
  return groups;
}

// Rules of all groups share one list, and the groups refer to it by index. Two groups with two and
// one usable rules get indices 0, 1 and 2; a dropped rule uses up no index.
PreparedLogRules prepare_log_rules(const std::vector<LogFilterGroup>& groups) {
  PreparedLogRules prepared;
  for (const LogFilterGroup& group : groups) {
    PreparedGroup kept{util::iequals_ascii(group.combinator, "or"), {}};
    for (const LogFilterRule& rule : group.rules) {
      PreparedLogRule prepared_rule;
      prepared_rule.text = util::unicode_lower(util::trim_unicode(rule.text));
      const std::string_view type = util::trim_unicode(rule.log_type);
      // An empty type and "all" both leave log_type unset, which matches any type.
      if (!type.empty() && !util::iequals_ascii(type, "all"))
        prepared_rule.log_type = util::unicode_lower(type);
      if (!prepared_rule.log_type && prepared_rule.text.empty()) continue;
      // The index is taken before the push below, so it is the place the rule is about to fill;
      // swapping the two would shift it by one.
      kept.rules.push_back({prepared.rules.size(), util::iequals_ascii(rule.op, "notcontains"),
                            util::iequals_ascii(rule.combinator, "or")});
      prepared.rules.push_back(std::move(prepared_rule));
    }
    if (!kept.rules.empty()) prepared.groups.push_back(std::move(kept));
  }
  return prepared;
}

std::vector<std::string> run_log_filter(app::AppState& state, const std::vector<LogFilterGroup>& groups) {
  std::lock_guard lock(state.mutex);
  app::AppRecord& record = state.record;
  if (!record.connection || !*record.connection) return {};
  sqlite3* db = record.connection->get();
  const PreparedLogRules prepared = prepare_log_rules(groups);
  // Without usable rules the logs are not read at all and every cache with a text code is
  // returned.
  if (prepared.groups.empty()) return scan_caches(db, [](std::string_view) { return true; });

  const HitSets sets = gather_all_hits(db, prepared.rules);
  return scan_caches(db, [&](std::string_view code) {
    // Codes are compared byte for byte. A cache without logs or hits has no number, so each rule
    // reports false for it; negation and combinators are left to fold_rule_groups.
    const std::optional<std::size_t> number = sets.codes.find(code);
    return fold_rule_groups(prepared.groups,
                            [&](std::size_t rule) { return number && sets.contains(rule, *number); });
  });
}

}  // namespace trevanto::search

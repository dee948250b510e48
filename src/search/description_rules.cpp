#include "search/description_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>

#include "app/app_state.h"
#include "db/description_index.h"
#include "search/byte_search.h"
#include "sqlite/shard_reads.h"
#include "sqlite/sql_rows.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::search {

namespace {

constexpr ArrayForm kRuleArray{3, "struct DescriptionFilterRule with 4 elements"};
constexpr ArrayForm kGroupArray{0, "struct DescriptionFilterGroup with 2 elements"};

DescriptionFilterRule read_rule(const Json& value) {
  auto fields =
      read_record(value, "DescriptionFilterRule",
                  {{"field", true}, {"operator", true}, {"term", true}, {"combinator", false}}, kRuleArray);
  DescriptionFilterRule rule;
  rule.field = read_text_field(fields[0]);
  rule.op = read_text_field(fields[1]);
  rule.term = read_text_field(fields[2]);
  rule.combinator = read_text_field(fields[3], "and");
  return rule;
}

DescriptionFilterGroup read_group(const Json& value) {
  auto fields =
      read_record(value, "DescriptionFilterGroup", {{"combinator", false}, {"rules", false}}, kGroupArray);
  DescriptionFilterGroup group;
  group.combinator = read_text_field(fields[0], "and");
  group.rules = read_description_filter_rules(read_list_field(fields[1]));
  return group;
}

std::string_view index_column(const std::string& field) {
  if (field == "short") return "short_plain";
  if (field == "long") return "long_plain";
  return {};
}

}  // namespace

std::vector<DescriptionFilterRule> read_description_filter_rules(const Json& value) {
  const Json& list = read_list_field(&value);
  std::vector<DescriptionFilterRule> rules;
  rules.reserve(list.size());
  for (const Json& item : list) rules.push_back(read_rule(item));
  return rules;
}

std::vector<DescriptionFilterGroup> read_description_filter_groups(const Json& value) {
  const Json& list = read_list_field(&value);
  std::vector<DescriptionFilterGroup> groups;
  groups.reserve(list.size());
  for (const Json& item : list) groups.push_back(read_group(item));
  return groups;
}

PreparedDescriptionRules prepare_description_rules(const std::vector<DescriptionFilterGroup>& groups) {
  PreparedDescriptionRules prepared;
  for (const DescriptionFilterGroup& group : groups) {
    PreparedGroup kept{util::iequals_ascii(group.combinator, "or"), {}};
    for (const DescriptionFilterRule& rule : group.rules) {
      std::string term = util::unicode_lower(util::trim_unicode(rule.term));
      if (term.empty()) continue;
      kept.rules.push_back({prepared.rules.size(), util::iequals_ascii(rule.op, "notContains"),
                            util::iequals_ascii(rule.combinator, "or")});
      prepared.rules.push_back({rule.field, std::move(term)});
    }
    if (!kept.rules.empty()) prepared.groups.push_back(std::move(kept));
  }
  return prepared;
}

std::string fts_phrase(std::string_view term) {
  std::string phrase = "\"";
  for (char c : term) {
    if (c == '"') phrase.push_back('"');
    phrase.push_back(c);
  }
  phrase.push_back('"');
  return phrase;
}

std::string description_hit_query(const PreparedDescriptionRule& rule) {
  const std::string_view column = index_column(rule.field);
  if (util::code_point_count(rule.term) >= 3)
    return fmt::format("SELECT rowid FROM cache_desc_fts WHERE {} MATCH ?1",
                       column.empty() ? "cache_desc_fts" : column);
  // Shorter terms have no trigram: the texts are read and searched here (as instr(column, term) > 0 would).
  if (column.empty()) return "SELECT rowid, short_plain, long_plain FROM cache_desc_fts";
  return fmt::format("SELECT rowid, {} FROM cache_desc_fts", column);
}

namespace {

constexpr std::string_view kQueryError = "Beschreibungen konnten nicht abgefragt werden: ";
constexpr std::string_view kReadError = "Beschreibungen konnten nicht gelesen werden: ";
constexpr std::string_view kRowError = "Zeilenfehler: ";

sqlite::Statement prepare(sqlite3* db, const std::string& sql) {
  return sqlite::or_fail(kQueryError, [&] { return sqlite::Statement(db, sql); });
}

// Steps a statement; a failing first step is a start failure, later ones row failures.
bool next_row(sqlite::Statement& statement, bool first) {
  return sqlite::or_fail(first ? kReadError : kRowError, [&] { return statement.step(); });
}

[[noreturn]] void column_failed(int column, std::string_view name) {
  fail("Zeilenfehler: Invalid column type at index: {}, name: {}", column, name);
}

// A part looks up its passing caches by id when at most one in this many of its rowids is a hit; above that
// the scan over every cache's code is cheaper.
constexpr std::uint64_t kLookupShare = 32;

// A rule's hits: cache ids in ascending order.
using HitList = std::vector<std::int64_t>;

// The rule's hits among the index rows whose rowid lies in `range` (all rows without one).
HitList hit_set(sqlite3* db, const PreparedDescriptionRule& rule, const sqlite::RowidRange* range) {
  std::string sql = description_hit_query(rule);
  const bool trigram = util::code_point_count(rule.term) >= 3;
  const int first_bound = trigram ? 2 : 1;
  if (range)
    sql += fmt::format(" {} rowid >= ?{} AND rowid <= ?{}", trigram ? "AND" : "WHERE", first_bound,
                       first_bound + 1);
  sqlite::Statement query = prepare(db, sql);
  sqlite::or_fail(kReadError, [&] {
    if (trigram) query.bind(1, fts_phrase(rule.term));
    if (range) query.bind(first_bound, range->first).bind(first_bound + 1, range->last);
  });
  HitList hits;
  const int columns = trigram ? 0 : query.column_count() - 1;
  for (bool first = true; next_row(query, first); first = false) {
    if (query.column_type(0) != SQLITE_INTEGER) column_failed(0, "rowid");
    bool hit = trigram;
    for (int column = 1; !hit && column <= columns; ++column)
      hit = contains_bytes(sqlite::column_view(query, column), rule.term);
    if (hit) hits.push_back(query.column_int64(0));
  }
  std::sort(hits.begin(), hits.end());
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  return hits;
}

// The id span of the caches, for cutting the index into parts.
std::optional<sqlite::RowidRange> cache_id_span(sqlite3* db) {
  sqlite::Statement span = prepare(db, "SELECT (SELECT min(id) FROM caches), (SELECT max(id) FROM caches)");
  if (!next_row(span, true) || span.is_null(0) || span.is_null(1)) return std::nullopt;
  return sqlite::RowidRange{span.column_int64(0), span.column_int64(1)};
}

// Every cache's id and GC code in id order. The codes come from the covering code index (a table scan
// would read every description as well) into one buffer; the order is restored here.
struct CacheCodes {
  struct Entry {
    std::int64_t id;
    std::uint32_t offset, length;
  };
  std::string buffer;
  std::vector<Entry> entries;
  std::string_view code(const Entry& entry) const {
    return std::string_view(buffer).substr(entry.offset, entry.length);
  }
};

// Ids are unique. When they are dense (the usual case), each entry is placed by its id instead of sorted.
void sort_by_id(std::vector<CacheCodes::Entry>& entries) {
  if (entries.size() < 2) return;
  const auto [low, high] = std::minmax_element(entries.begin(), entries.end(),
                                               [](const auto& a, const auto& b) { return a.id < b.id; });
  const auto span = static_cast<std::uint64_t>(high->id) - static_cast<std::uint64_t>(low->id);
  if (span >= 4 * static_cast<std::uint64_t>(entries.size())) {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return;
  }
  const std::int64_t base = low->id;
  constexpr std::uint32_t kNone = UINT32_MAX;
  std::vector<std::uint32_t> slot(static_cast<std::size_t>(span) + 1, kNone);
  for (std::size_t i = 0; i < entries.size(); ++i)
    slot[static_cast<std::size_t>(entries[i].id - base)] = static_cast<std::uint32_t>(i);
  std::vector<CacheCodes::Entry> sorted;
  sorted.reserve(entries.size());
  for (const std::uint32_t i : slot)
    if (i != kNone) sorted.push_back(entries[i]);
  entries = std::move(sorted);
}

// `stop`, when given and set, ends the scan early; the codes are then incomplete.
CacheCodes caches_by_id(sqlite3* db, const std::atomic<bool>* stop = nullptr) {
  sqlite::Statement scan = prepare(db, "SELECT id, gc_code FROM caches");
  CacheCodes caches;
  caches.entries.reserve(1 << 16);
  for (bool first = true; next_row(scan, first); first = false) {
    if (stop && (caches.entries.size() & 1023) == 0 && stop->load()) return caches;
    if (scan.column_type(0) != SQLITE_INTEGER) column_failed(0, "id");
    if (scan.column_type(1) != SQLITE_TEXT) column_failed(1, "gc_code");
    const std::string_view code = sqlite::column_view(scan, 1);
    caches.entries.push_back({scan.column_int64(0), static_cast<std::uint32_t>(caches.buffer.size()),
                              static_cast<std::uint32_t>(code.size())});
    caches.buffer.append(code);
  }
  sort_by_id(caches.entries);
  return caches;
}

// The codes of the caches `keep(id)` accepts, in id order.
template <typename Keep>
std::vector<std::string> scan_caches(sqlite3* db, Keep&& keep) {
  const CacheCodes caches = caches_by_id(db);
  std::vector<std::string> codes;
  for (const CacheCodes::Entry& entry : caches.entries)
    if (keep(entry.id)) codes.emplace_back(caches.code(entry));
  return codes;
}

// Walks hit lists alongside ascending cache ids: whether each id passes the groups.
class HitCursor {
 public:
  HitCursor(const std::vector<PreparedGroup>& groups, const std::vector<HitList>& hits)
      : groups_(groups), hits_(hits), at_(hits.size(), 0) {}
  bool passes(std::int64_t id) {
    return fold_rule_groups(groups_, [&](std::size_t n) {
      const HitList& list = hits_[n];
      std::size_t& at = at_[n];
      while (at < list.size() && list[at] < id) ++at;
      return at < list.size() && list[at] == id;
    });
  }

 private:
  const std::vector<PreparedGroup>& groups_;
  const std::vector<HitList>& hits_;
  std::vector<std::size_t> at_;
};

// The ids in at least one hit list, ascending.
HitList union_of(const std::vector<HitList>& hits) {
  HitList ids;
  for (const HitList& list : hits) ids.insert(ids.end(), list.begin(), list.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// The codes of the candidates that pass, in id order, each looked up by its id. Ids without a cache row
// are left out, as the scan over the caches would.
std::vector<std::string> passing_codes(sqlite3* db, const std::vector<PreparedGroup>& groups,
                                       const std::vector<HitList>& hits, const HitList& candidates) {
  HitCursor cursor(groups, hits);
  sqlite::Statement lookup = prepare(db, "SELECT id, gc_code FROM caches WHERE id = ?1");
  std::vector<std::string> codes;
  for (const std::int64_t id : candidates) {
    if (!cursor.passes(id)) continue;
    sqlite::or_fail(kReadError, [&] {
      lookup.reset();
      lookup.bind(1, id);
    });
    if (!next_row(lookup, true)) continue;
    if (lookup.column_type(1) != SQLITE_TEXT) column_failed(1, "gc_code");
    codes.emplace_back(sqlite::column_view(lookup, 1));
  }
  return codes;
}

// The codes of the caches that pass, in id order.
std::vector<std::string> pass_caches(const std::vector<PreparedGroup>& groups,
                                     const std::vector<HitList>& hits, const CacheCodes& caches) {
  HitCursor cursor(groups, hits);
  std::vector<std::string> codes;
  for (const CacheCodes::Entry& entry : caches.entries)
    if (cursor.passes(entry.id)) codes.emplace_back(caches.code(entry));
  return codes;
}

}  // namespace

std::vector<std::string> run_description_rules(app::AppState& state,
                                               const std::vector<DescriptionFilterGroup>& groups) {
  std::lock_guard lock(state.mutex);
  app::AppRecord& record = state.record;
  const PreparedDescriptionRules prepared = prepare_description_rules(groups);
  if (!prepared.rules.empty()) refresh_description_index(record);
  if (!record.connection || !*record.connection) return {};
  sqlite3* db = record.connection->get();
  if (prepared.groups.empty()) return scan_caches(db, [](std::int64_t) { return true; });

  // On a large database the index is read in rowid parts on threads of their own while this thread reads
  // every cache's code; the parts' hits, taken in range order, stay in ascending order. When a cache in no
  // hit set fails and every part has few hits, the parts look up their passing caches' codes by id instead
  // and the code scan is stopped.
  const bool only_hits_pass = !fold_rule_groups(prepared.groups, [](std::size_t) { return false; });
  std::vector<HitList> hits(prepared.rules.size());
  CacheCodes caches;
  const std::optional<sqlite::RowidRange> span = cache_id_span(db);
  std::vector<sqlite::RowidRange> ranges;
  if (span) ranges = sqlite::shard_ranges(span->first, span->last);
  if (ranges.size() > 1) {
    std::vector<std::vector<HitList>> parts(ranges.size());
    std::vector<std::vector<std::string>> part_codes(ranges.size());
    std::atomic<bool> scan_needed = !only_hits_pass;
    std::atomic<std::size_t> undecided = ranges.size();
    std::atomic<bool> stop_scan = false;
    const bool parallel = sqlite::run_shard_reads(
        db, ranges,
        [&](sqlite3* reader, const sqlite::RowidRange& range, std::size_t index) {
          for (const PreparedDescriptionRule& rule : prepared.rules)
            parts[index].push_back(hit_set(reader, rule, &range));
          if (only_hits_pass) {
            const HitList candidates = union_of(parts[index]);
            const auto width =
                static_cast<std::uint64_t>(range.last) - static_cast<std::uint64_t>(range.first) + 1;
            if (candidates.size() <= width / kLookupShare)
              part_codes[index] = passing_codes(reader, prepared.groups, parts[index], candidates);
            else
              scan_needed = true;
          }
          if (--undecided == 0 && !scan_needed) stop_scan = true;
        },
        [&] { caches = caches_by_id(db, &stop_scan); });
    if (parallel && !scan_needed) {
      std::vector<std::string> codes;
      for (auto& part : part_codes) std::move(part.begin(), part.end(), std::back_inserter(codes));
      return codes;
    }
    if (parallel) {
      for (std::size_t rule = 0; rule < hits.size(); ++rule)
        for (auto& part : parts) hits[rule].insert(hits[rule].end(), part[rule].begin(), part[rule].end());
      return pass_caches(prepared.groups, hits, caches);
    }
  }
  for (std::size_t rule = 0; rule < hits.size(); ++rule)
    hits[rule] = hit_set(db, prepared.rules[rule], nullptr);
  return pass_caches(prepared.groups, hits, caches_by_id(db));
}

}  // namespace trevanto::search

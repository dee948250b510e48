#include "search/description_rules.h"

#include "app/app_state.h"
#include "search/byte_search.h"
#include "search/description_index.h"
#include "search/sql_rows.h"
#include "search/unicode_text.h"
#include "util/error.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

namespace trevanto::search {

namespace {

constexpr ArrayForm kRuleArray{3, "struct DescriptionFilterRule with 4 elements"};
constexpr ArrayForm kGroupArray{0, "struct DescriptionFilterGroup with 2 elements"};

DescriptionFilterRule read_rule(const Json& value) {
  auto fields = read_record(value, "DescriptionFilterRule",
                            {{"field", true}, {"operator", true}, {"term", true}, {"combinator", false}}, kRuleArray);
  DescriptionFilterRule rule;
  rule.field = read_text_field(fields[0]);
  rule.op = read_text_field(fields[1]);
  rule.term = read_text_field(fields[2]);
  rule.combinator = read_text_field(fields[3], "and");
  return rule;
}

DescriptionFilterGroup read_group(const Json& value) {
  auto fields = read_record(value, "DescriptionFilterGroup", {{"combinator", false}, {"rules", false}}, kGroupArray);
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
    PreparedGroup kept{equals_ascii_ci(group.combinator, "or"), {}};
    for (const DescriptionFilterRule& rule : group.rules) {
      std::string term = unicode_lower(trim_unicode(rule.term));
      if (term.empty()) continue;
      kept.rules.push_back(
          {prepared.rules.size(), equals_ascii_ci(rule.op, "notContains"), equals_ascii_ci(rule.combinator, "or")});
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
  if (code_point_count(rule.term) >= 3)
    return fmt::format("SELECT rowid FROM cache_desc_fts WHERE {} MATCH ?1", column.empty() ? "cache_desc_fts" : column);
  // Shorter terms have no trigram: the texts are read and searched here (as instr(column, term) > 0 would).
  if (column.empty()) return "SELECT rowid, short_plain, long_plain FROM cache_desc_fts";
  return fmt::format("SELECT rowid, {} FROM cache_desc_fts", column);
}

namespace {

constexpr std::string_view kQueryError = "Beschreibungen konnten nicht abgefragt werden: ";
constexpr std::string_view kReadError = "Beschreibungen konnten nicht gelesen werden: ";
constexpr std::string_view kRowError = "Zeilenfehler: ";

db::Statement prepare(sqlite3* db, const std::string& sql) {
  return or_fail(kQueryError, [&] { return db::Statement(db, sql); });
}

// Steps a statement; a failing first step is a start failure, later ones row failures.
bool next_row(db::Statement& statement, bool first) {
  return or_fail(first ? kReadError : kRowError, [&] { return statement.step(); });
}

[[noreturn]] void column_failed(int column, std::string_view name) {
  fail("Zeilenfehler: Invalid column type at index: {}, name: {}", column, name);
}

// A rule's hits: cache ids in ascending order.
using HitList = std::vector<std::int64_t>;

HitList hit_set(sqlite3* db, const PreparedDescriptionRule& rule) {
  db::Statement query = prepare(db, description_hit_query(rule));
  const bool trigram = code_point_count(rule.term) >= 3;
  if (trigram) or_fail(kReadError, [&] { query.bind(1, fts_phrase(rule.term)); });
  HitList hits;
  const int columns = trigram ? 0 : query.column_count() - 1;
  for (bool first = true; next_row(query, first); first = false) {
    if (query.column_type(0) != SQLITE_INTEGER) column_failed(0, "rowid");
    bool hit = trigram;
    for (int column = 1; !hit && column <= columns; ++column) hit = contains_bytes(column_view(query, column), rule.term);
    if (hit) hits.push_back(query.column_int64(0));
  }
  std::sort(hits.begin(), hits.end());
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  return hits;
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
  std::string_view code(const Entry& entry) const { return std::string_view(buffer).substr(entry.offset, entry.length); }
};

CacheCodes caches_by_id(sqlite3* db) {
  db::Statement scan = prepare(db, "SELECT id, gc_code FROM caches");
  CacheCodes caches;
  caches.entries.reserve(1 << 16);
  for (bool first = true; next_row(scan, first); first = false) {
    if (scan.column_type(0) != SQLITE_INTEGER) column_failed(0, "id");
    if (scan.column_type(1) != SQLITE_TEXT) column_failed(1, "gc_code");
    const std::string_view code = column_view(scan, 1);
    caches.entries.push_back({scan.column_int64(0), static_cast<std::uint32_t>(caches.buffer.size()),
                              static_cast<std::uint32_t>(code.size())});
    caches.buffer.append(code);
  }
  std::sort(caches.entries.begin(), caches.entries.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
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

}  // namespace

std::vector<std::string> run_description_rules(app::AppState& state, const std::vector<DescriptionFilterGroup>& groups) {
  std::lock_guard lock(state.mutex);
  app::AppRecord& record = state.record;
  const PreparedDescriptionRules prepared = prepare_description_rules(groups);
  if (!prepared.rules.empty()) refresh_description_index(record);
  if (!record.connection || !*record.connection) return {};
  sqlite3* db = record.connection->get();
  if (prepared.groups.empty()) return scan_caches(db, [](std::int64_t) { return true; });

  std::vector<HitList> hits;
  hits.reserve(prepared.rules.size());
  for (const PreparedDescriptionRule& rule : prepared.rules) hits.push_back(hit_set(db, rule));
  // The caches come in ascending id order, so each hit list is walked once with a cursor.
  std::vector<std::size_t> cursor(hits.size(), 0);
  return scan_caches(db, [&](std::int64_t id) {
    return fold_rule_groups(prepared.groups, [&](std::size_t n) {
      const HitList& list = hits[n];
      std::size_t& at = cursor[n];
      while (at < list.size() && list[at] < id) ++at;
      return at < list.size() && list[at] == id;
    });
  });
}

}  // namespace trevanto::search

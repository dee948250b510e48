// Description rule matching: which caches' short and/or long descriptions contain (or lack) given terms.
// Terms are looked up once each in the description index; the groups are then folded per cache.
#pragma once

#include <string>
#include <vector>

#include "search/rule_records.h"
#include "util/json.h"

namespace trevanto::app {
class Dispatcher;
struct AppState;
}  // namespace trevanto::app

namespace trevanto::search {

struct DescriptionFilterRule {
  std::string field;  // "short", "long", anything else: both
  std::string op;     // "notContains" (ASCII case ignored) negates
  std::string term;
  std::string combinator = "and";
};

struct DescriptionFilterGroup {
  std::string combinator = "and";
  std::vector<DescriptionFilterRule> rules;
};

// Readers of the page's records (object or array form); throw RecordError.
std::vector<DescriptionFilterRule> read_description_filter_rules(const Json& value);
std::vector<DescriptionFilterGroup> read_description_filter_groups(const Json& value);

struct PreparedDescriptionRule {
  std::string field;
  std::string term;  // trimmed, lower-cased, never empty
};

struct PreparedDescriptionRules {
  std::vector<PreparedDescriptionRule> rules;  // numbered over all groups
  std::vector<PreparedGroup> groups;           // groups with at least one kept rule
};

// Drops rules whose term is empty after trimming, and groups left without rules.
PreparedDescriptionRules prepare_description_rules(const std::vector<DescriptionFilterGroup>& groups);

// The term as one FTS5 phrase: quoted, inner double quotes doubled.
std::string fts_phrase(std::string_view term);

// The hit query of one rule: MATCH for terms of three or more code points, instr() below that.
std::string description_hit_query(const PreparedDescriptionRule& rule);

// The GC codes of the active database's caches that pass the groups, in id order. Takes the AppState
// mutex for the whole run and brings the description index up to date first. Throws trevanto::Error.
std::vector<std::string> run_description_rules(app::AppState& state,
                                               const std::vector<DescriptionFilterGroup>& groups);

}  // namespace trevanto::search

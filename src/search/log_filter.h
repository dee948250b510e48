// Log filter matching: which caches have (or lack) logs of a given type whose text or finder holds given
// words. All logs are scanned once; the rule groups are then folded per cache.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "search/rule_records.h"
#include "util/json.h"

namespace trevanto::app {
struct AppState;
}

namespace trevanto::search {

struct LogFilterRule {
  std::string text;
  std::string op;
  std::string log_type;
  std::string combinator = "and";
};

struct LogFilterGroup {
  std::string combinator = "and";
  std::vector<LogFilterRule> rules;
};

// Reader of the page's groups (object or array form); throws RecordError.
std::vector<LogFilterGroup> read_log_filter_groups(const Json& value);

struct PreparedLogRule {
  std::optional<std::string> log_type;  // lower-cased; absent = any type
  std::string text;                     // trimmed and lower-cased; empty = any text
};

struct PreparedLogRules {
  std::vector<PreparedLogRule> rules;
  std::vector<PreparedGroup> groups;
};

// Drops rules with neither a type nor a text, and groups left without rules.
PreparedLogRules prepare_log_rules(const std::vector<LogFilterGroup>& groups);

// The GC codes of the active database's caches that pass the groups, in id order; empty without a
// database. Takes the AppState mutex for the whole run. Throws trevanto::Error.
std::vector<std::string> run_log_filter(app::AppState& state, const std::vector<LogFilterGroup>& groups);

}  // namespace trevanto::search

// The state that the script functions of one macro run share (cache lists, presets, output, the filter
// request, the run's own connection, the changed and deleted codes) and the result the run answers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "db/statement_cache.h"
#include "sqlite/connection.h"
#include "util/json.h"

namespace trevanto::macros {

inline constexpr std::size_t kOutputLineLimit = 2000;
// All output lines together; a line past it is cut at a character boundary (also to nothing).
inline constexpr std::size_t kOutputByteLimit = 64u << 20;

// What a run asks the page to do with its filter and selection.
struct MacroFilterAction {
  std::optional<std::string> preset_id;
  std::optional<Json> custom_filter;
  std::optional<std::string> search_text;
  bool clear_filter = false;
  std::optional<std::vector<std::string>> filter_gc_codes;
  std::optional<std::vector<std::string>> selection_codes;

  bool empty() const {
    return !preset_id && !custom_filter && !search_text && !clear_filter && !filter_gc_codes &&
           !selection_codes;
  }
};

// One run's shared state. It stays on the run's thread; script functions hold it by shared_ptr.
struct MacroContext {
  MacroContext(std::vector<std::string> filtered, std::vector<std::string> selected,
               std::vector<app::SavedFilter> presets, sqlite::Connection connection)
      : filtered_codes(std::move(filtered)),
        selected_codes(std::move(selected)),
        filter_presets(std::move(presets)),
        connection(std::move(connection)) {}

  std::vector<std::string> filtered_codes;
  std::vector<std::string> selected_codes;
  std::vector<app::SavedFilter> filter_presets;
  std::vector<std::string> output_lines;
  MacroFilterAction filter_action;
  sqlite::Connection connection;
  db::StatementCache statements;  // after the connection: finalised before it closes
  std::set<std::string> changed_codes;
  std::set<std::string> deleted_codes;
  bool output_truncated = false;
  std::size_t output_bytes = 0;

  sqlite3* db() const { return connection.get(); }
};

using MacroContextPtr = std::shared_ptr<MacroContext>;

// Appends a line while fewer than 2000 are kept; the first line past the cap adds the notice instead,
// later ones are dropped. Ill-formed UTF-8 becomes U+FFFD; lines are cut to the byte budget.
void append_output_line(MacroContext& context, std::string_view line);

struct MacroRunResult {
  bool success = false;
  bool dry_run = false;
  std::vector<std::string> output;
  std::optional<std::string> error;
  std::optional<unsigned> error_line;
  std::uint64_t caches_updated = 0;
  std::uint64_t caches_deleted = 0;
  std::uint64_t duration_ms = 0;
  std::vector<std::string> changed_gc_codes;
  std::vector<std::string> deleted_gc_codes;
  std::optional<MacroFilterAction> filter_action;
};

OrderedJson filter_action_json(const MacroFilterAction& action);
OrderedJson run_result_json(const MacroRunResult& result);

}  // namespace trevanto::macros

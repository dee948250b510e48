// Statistics over the user's own found logs: counts, lengths, median, longest and shortest log, thank-you
// formulas and the most frequent words.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace trevanto::app {
struct AppState;
}

namespace trevanto::search {

struct LogSample {
  std::string gc_code;
  std::string cache_name;
  std::string log_date;
  std::uint64_t word_count = 0;
  std::uint64_t char_count = 0;
  std::string snippet;
};

struct TopWord {
  std::string word;
  std::uint64_t count = 0;
};

struct OwnLogStats {
  std::optional<std::string> matched_finder;
  std::uint64_t total_logs = 0;
  std::uint64_t total_words = 0;
  std::uint64_t total_chars = 0;
  double avg_words = 0;
  double median_words = 0;
  std::optional<LogSample> longest_log;
  std::optional<LogSample> shortest_log;
  std::uint64_t tftc_count = 0;
  double tftc_pct = 0;
  std::vector<TopWord> top_words;
};

// One found log as the statistics read it.
struct FoundLogRow {
  std::string gc_code;
  std::string cache_name;
  std::string log_date;
  std::string finder;
  std::string text;
};

// The log text without tags, white space and ">" folded to single blanks, trimmed.
std::string log_plain_text(std::string_view text);

// The figures over rows as the database returned them (pure; no database).
OwnLogStats compute_own_log_stats(const std::vector<FoundLogRow>& rows,
                                  const std::optional<std::string>& cacher_name,
                                  const std::optional<std::vector<std::string>>& gc_codes);

// Reads the found logs of the database `db`, the active one, and computes the figures (empty figures when
// `db` is null: no database is open); the caller holds the AppState mutex. Throws trevanto::Error.
OwnLogStats query_own_log_stats(sqlite3* db, const std::optional<std::string>& cacher_name,
                                const std::optional<std::vector<std::string>>& gc_codes);

// The figures of the active database of `state`: the logs are read under the AppState mutex and the
// figures computed after it is released. Throws trevanto::Error.
OwnLogStats run_own_log_stats(app::AppState& state, const std::optional<std::string>& cacher_name,
                              const std::optional<std::vector<std::string>>& gc_codes);

OrderedJson serialize_own_log_stats(const OwnLogStats& stats);

}  // namespace trevanto::search

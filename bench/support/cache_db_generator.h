// Builds cache databases of a given size for the benchmarks: realistic rows with attributes and logs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace trevanto::bench {

struct GeneratedDbSpec {
  std::uint64_t caches = 10000;
  int attributes_per_cache = 6;
  int logs_per_cache = 20;
  int waypoints_per_cache = 2;
};

// Creates the database at `path` (replacing it) with the schema and the generated rows.
void generate_cache_db(const std::filesystem::path& path, const GeneratedDbSpec& spec);

// A generated database in the benchmark cache folder ($TMPDIR/trevanto-bench), built once for each set of
// generator settings.
std::filesystem::path cached_cache_db(const GeneratedDbSpec& spec);

// Resident memory figures of this process from /proc/self/status, in bytes.
std::uint64_t current_rss_bytes();
std::uint64_t peak_rss_bytes();
// Resets the peak to the current resident size (Linux clear_refs); false when not possible.
bool reset_peak_rss();

// The machine's load averages over 1, 5 and 15 minutes, "1.00 2.00 3.00" (or "?").
std::string load_average();

}  // namespace trevanto::bench

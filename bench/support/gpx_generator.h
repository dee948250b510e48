// Writes pocket-query-style GPX files for the benchmarks: Groundspeak caches with attributes, logs and
// HTML descriptions, and additional waypoints.
#pragma once

#include <cstdint>
#include <filesystem>

namespace trevanto::bench {

struct GeneratedGpxSpec {
  std::uint64_t caches = 1000;
  std::uint64_t first_code = 0;  // codes run from GC{first_code} on
  int logs_per_cache = 5;
  int attributes_per_cache = 8;
  int waypoints_per_two_caches = 1;  // additional waypoints, written after the caches
};

// Writes the file; answers its size in bytes.
std::uint64_t generate_pocket_query_gpx(const std::filesystem::path& path, const GeneratedGpxSpec& spec);

}  // namespace trevanto::bench

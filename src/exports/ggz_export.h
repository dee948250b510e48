// The Garmin GGZ export: a ZIP archive of GPX data files ("data/caches_001.gpx", ...) cut into runs of
// at most 500 caches and about 3.5 MB, and the index that gives each cache's byte range in its file and
// the file's CRC-32.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/dispatcher.h"
#include "db/full_caches.h"
#include "exports/export_frame.h"

namespace trevanto::exports {

inline constexpr std::size_t kGgzMaxCachesPerFile = 500;
inline constexpr std::uint64_t kGgzMaxFileWeight = 3'500'000;

struct GgzCacheEntry {
  std::string code;
  std::string name;
  std::string cache_type;
  std::string container;
  double lat = 0;
  double lon = 0;
  std::uint64_t file_pos = 0;
  std::uint64_t file_len = 0;
  double difficulty = 1.0;
  double terrain = 1.0;
  bool found = false;
};

struct GgzFileEntry {
  std::string name;
  std::uint32_t crc = 0;
  std::vector<GgzCacheEntry> caches;
};

// The size estimate that cuts the data files: 2048 + both descriptions + 400 per log.
std::uint64_t ggz_cache_weight(const db::FullCacheRecord& cache);

// The number of caches of the next run starting at `first`: at least one, fewer than the rest only when
// the limits are reached.
std::size_t ggz_run_length(const std::vector<db::FullCacheRecord>& caches, std::size_t first);

std::string build_ggz_index(const std::vector<GgzFileEntry>& files);

// The work of export_ggz_file; throws Error with the German text.
ExportResult write_ggz_export(app::AppHandle& app, const std::filesystem::path& path,
                              const std::vector<std::string>& gc_codes);

void register_ggz_export_command(app::Dispatcher& dispatcher);

}  // namespace trevanto::exports

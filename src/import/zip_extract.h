// GPX extraction from ZIP archives: writes every GPX entry of an archive into a new private folder and
// answers the files in import order (main files before waypoint files). Used by the file import, the
// in-app browser's downloads and the pocket-query job.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trevanto::import {

inline constexpr std::uint64_t kMaxExtractedGpxBytes = 268'435'456;      // per extracted file
inline constexpr std::uint64_t kMaxExtractedTotalBytes = 1'073'741'824;  // all GPX entries of one archive
inline constexpr std::uint64_t kMaxZipEntries = 10'000;                  // entries of one archive

struct ExtractedGpxFile {
  std::filesystem::path path;  // the written file
  std::string name;            // the entry's file name as the archive gives it, trimmed
};

struct ZipExtraction {
  std::filesystem::path folder;  // empty when no file was written (then no folder was made)
  std::vector<ExtractedGpxFile> files;
};

// Extracts the GPX entries of `archive` into a new folder "zip_{ms}_{n}_XXXXXX" (mode 0700) below
// `base_folder`. Throws trevanto::Error with the German message; the folder is removed on failure.
// An archive with more than `max_entries` entries, or whose GPX entries declare or yield more than
// `max_total_bytes` together, is refused (nothing is left of it). A file name too long for the file
// system is shortened, keeping its extension.
ZipExtraction extract_gpx_from_zip(const std::filesystem::path& archive,
                                   const std::filesystem::path& base_folder,
                                   std::uint64_t max_file_bytes = kMaxExtractedGpxBytes,
                                   std::uint64_t max_total_bytes = kMaxExtractedTotalBytes,
                                   std::uint64_t max_entries = kMaxZipEntries);

// A file name safe in any file system; "download.{fallback_extension}" when nothing is left.
std::string sanitize_file_name(std::string_view name, std::string_view fallback_extension);

// Order of two GPX file names: main files before waypoint files, then by ASCII-lower-cased bytes.
int gpx_file_order(std::string_view a, std::string_view b);

// Whether the name (ASCII case ignored) ends in "-wpts.gpx" or "_wpts.gpx".
bool is_waypoints_gpx(std::string_view name);

}  // namespace trevanto::import

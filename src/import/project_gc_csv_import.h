// Project-GC CSV import: favourite points and the archived, disabled and found flags of caches that
// already exist, from a CSV export of the Project-GC site.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "import/project_gc_csv.h"
#include "util/json.h"

namespace trevanto::app {
class AppHandle;
}

namespace trevanto::import {

struct ProjectGcCsvImportResult {
  std::uint64_t files_processed = 1;
  std::uint64_t rows_read = 0;
  std::uint64_t matched_in_db = 0;
  std::uint64_t updated = 0;
  std::uint64_t fp_updated = 0;
  std::uint64_t archived_updated = 0;
  std::uint64_t disabled_updated = 0;
  std::uint64_t found_updated = 0;
  std::uint64_t not_in_db = 0;
  std::uint64_t skipped = 0;
  std::uint64_t total_in_db = 0;
  std::vector<std::string> warnings;
};

OrderedJson to_json(const ProjectGcCsvImportResult& result);

// The database phase inside the caller's transaction; fills the count fields of `result`.
void apply_project_gc_updates(sqlite3* db, const std::vector<ProjectGcRow>& rows,
                              ProjectGcCsvImportResult& result);

ProjectGcCsvImportResult run_project_gc_csv_import(app::AppHandle& app, const std::string& path);

}  // namespace trevanto::import

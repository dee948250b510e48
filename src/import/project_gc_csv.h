// Project-GC CSV import: favourite points and the archived, disabled and found flags of caches that
// already exist, from a CSV export of the Project-GC site.
#pragma once

#include "util/json.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanto::app {
class AppHandle;
}

namespace trevanto::import {

using CsvRow = std::vector<std::string>;

// 0-based positions of the columns read.
struct ProjectGcColumns {
  std::size_t code = 0;
  std::optional<std::size_t> favorite_points, archived, disabled, found;
};

// Where the columns stand and which row is the first data row.
struct ProjectGcLayout {
  ProjectGcColumns columns;
  std::size_t first_data_row = 0;  // index into the rows
};

struct ProjectGcRow {
  std::optional<std::int64_t> favorite_points;  // never negative
  std::string code;                             // trimmed, ASCII upper case
  bool archived = false;
  bool disabled = false;
  bool found = false;
};

struct ProjectGcParse {
  std::vector<ProjectGcRow> rows;
  std::uint64_t skipped = 0;
};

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

// ';' when semicolons outnumber commas in the first line that has either, else ','.
char detect_csv_delimiter(std::string_view text);

std::vector<CsvRow> split_csv_rows(std::string_view text, char delimiter);

// The header (German or English names) or the header-less 30-column layout. Throws trevanto::Error
// for a file without data or without a code column.
ProjectGcLayout find_project_gc_columns(const std::vector<CsvRow>& rows);

// A data row, or nullopt when its code is not usable.
std::optional<ProjectGcRow> parse_project_gc_row(const CsvRow& row, const ProjectGcColumns& columns);

// "1", "J", "Y", "JA", "YES", "TRUE", "WAHR" in any ASCII case, white space around allowed.
bool parse_csv_bool(std::string_view cell);

// The file's bytes (UTF-8, else Windows-1252; a UTF-8 byte-order mark dropped) to accepted rows.
ProjectGcParse parse_project_gc_csv(std::string_view bytes);

// The database phase inside the caller's transaction; fills the count fields of `result`.
void apply_project_gc_updates(sqlite3* db, const std::vector<ProjectGcRow>& rows, ProjectGcCsvImportResult& result);

ProjectGcCsvImportResult run_project_gc_csv_import(app::AppHandle& app, const std::string& path);

}  // namespace trevanto::import

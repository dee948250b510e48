// Project-GC CSV exports: decoding, delimiter and header detection (German and English column names,
// or the header-less 30-column layout) and the rows with favourite points and status flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace trevanto::import

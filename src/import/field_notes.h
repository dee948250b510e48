// Field-notes import: a geocacher's visit list (geocache_visits.txt) marks caches found, fills found
// dates and stores commented visits as logs of caches that already exist.
#pragma once

#include "util/json.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanto::app {
class AppHandle;
class Dispatcher;
}  // namespace trevanto::app

namespace trevanto::import {

// One accepted line of a field-notes file.
struct FieldNoteEntry {
  std::string code;                 // ASCII upper case
  std::string raw_date;             // second column, trimmed, may be empty
  std::string log_type;             // third column, trimmed, never empty
  std::string text;                 // comment, trimmed, may be empty
  std::optional<std::string> date;  // YYYY-MM-DD when the raw date begins with one
  bool is_found = false;
  std::string log_id;  // the log this entry writes; set for entries with a comment
};

struct FieldNotesParse {
  std::vector<FieldNoteEntry> entries;
  std::uint64_t skipped = 0;
  std::vector<std::string> warnings;
};

struct FieldNotesImportResult {
  std::uint64_t files_processed = 0;
  std::uint64_t entries_read = 0;
  std::uint64_t found_updated = 0;
  std::uint64_t already_found = 0;
  std::uint64_t notes_saved = 0;
  std::uint64_t other_logs = 0;
  std::uint64_t not_in_db = 0;
  std::uint64_t skipped = 0;
  std::vector<std::string> not_found_codes;
  std::uint64_t total_in_db = 0;
  std::vector<std::string> warnings;
};

OrderedJson to_json(const FieldNotesImportResult& result);

// File bytes to text: UTF-16 LE/BE (with or without byte-order mark; without one, told by the zero bytes
// of the first two ASCII characters), UTF-8 (with or without), else
// Windows-1252.
std::string decode_field_notes_bytes(std::string_view bytes);

// Comma-separated records with double-quote quoting; records of blank fields only are dropped.
std::vector<std::vector<std::string>> split_field_note_records(std::string_view text);

// Records to entries, with the per-line warnings ("Zeile N: …"). Gives each commented entry its log id;
// repeats of the same id within the records get ":2", ":3", … appended.
FieldNotesParse parse_field_notes(const std::vector<std::vector<std::string>>& records);

// The database phase inside the caller's transaction; fills the count fields of `result`.
// Throws trevanto::Error with the database's text.
void apply_field_notes(sqlite3* db, const std::vector<FieldNoteEntry>& entries, FieldNotesImportResult& result);

FieldNotesImportResult run_field_notes_import(app::AppHandle& app, const std::vector<std::string>& paths);

}  // namespace trevanto::import

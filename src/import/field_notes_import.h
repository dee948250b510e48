// Field-notes import: the entries of visit lists mark caches found, fill found dates and become logs of
// caches that already exist; codes the database lacks are reported.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "import/field_notes.h"
#include "util/json.h"

namespace trevanto::app {
class AppHandle;
}

namespace trevanto::import {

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

// The database phase inside the caller's transaction; fills the count fields of `result`.
// Throws trevanto::Error with the database's text.
void apply_field_notes(sqlite3* db, const std::vector<FieldNoteEntry>& entries,
                       FieldNotesImportResult& result);

FieldNotesImportResult run_field_notes_import(app::AppHandle& app, const std::vector<std::string>& paths);

}  // namespace trevanto::import

#include "import/field_notes_import.h"

#include <fmt/format.h>

#include <mutex>
#include <unordered_set>

#include "app/app_state.h"
#include "db/progress.h"
#include "db/schema.h"
#include "import/code_lookup.h"
#include "import/import_run.h"
#include "import/text_input.h"
#include "sqlite/sqlite.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::import {

using namespace text;
namespace {

constexpr std::size_t kMaxNotFoundCodes = 50;

}  // namespace

OrderedJson to_json(const FieldNotesImportResult& r) {
  OrderedJson out;
  out["filesProcessed"] = r.files_processed;
  out["entriesRead"] = r.entries_read;
  out["foundUpdated"] = r.found_updated;
  out["alreadyFound"] = r.already_found;
  out["notesSaved"] = r.notes_saved;
  out["otherLogs"] = r.other_logs;
  out["notInDb"] = r.not_in_db;
  out["skipped"] = r.skipped;
  out["notFoundCodes"] = r.not_found_codes;
  out["totalInDb"] = r.total_in_db;
  out["warnings"] = r.warnings;
  return out;
}

void apply_field_notes(sqlite3* db, const std::vector<FieldNoteEntry>& entries,
                       FieldNotesImportResult& result) {
  CodeLookup codes = load_code_lookup(db);
  try {
    sqlite::Statement lookup(db, "SELECT found, found_date FROM caches WHERE id = ?1");
    sqlite::Statement found_update(
        db, "UPDATE caches SET found = 1, found_date = COALESCE(?2, found_date) WHERE id = ?1");
    sqlite::Statement log_upsert(
        db,
        "INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, finder_id, text, "
        "encoded) VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6, 0) ON CONFLICT(log_id) DO UPDATE SET "
        "log_date = excluded.log_date, log_type = excluded.log_type, text = excluded.text");
    std::unordered_set<std::string> missing;
    for (const auto& entry : entries) {
      const CodeLookup::Cache* cache = codes.find(entry.code);
      if (!cache) {
        ++result.not_in_db;
        if (missing.insert(entry.code).second && result.not_found_codes.size() < kMaxNotFoundCodes)
          result.not_found_codes.push_back(entry.code);
        continue;
      }
      if (entry.is_found) {
        lookup.reset();
        lookup.bind(1, cache->id);
        if (!lookup.step()) continue;  // cannot happen: the code map was read in this transaction
        bool found = lookup.column_int64(0) != 0;
        bool has_date = lookup.column_type(1) == SQLITE_TEXT && !is_blank(lookup.column_text(1));
        lookup.reset();
        if (found && (has_date || !entry.date)) {
          ++result.already_found;
        } else {
          found_update.reset();
          found_update.bind(1, cache->id).bind(2, entry.date).run();
          ++(found ? result.already_found : result.found_updated);
        }
      } else {
        ++result.other_logs;
      }
      if (entry.text.empty()) continue;
      // Every branch a view of storage that outlives the statement (no temporary string).
      std::string_view log_date = entry.date               ? std::string_view(*entry.date)
                                  : entry.raw_date.empty() ? std::string_view("undated")
                                                           : std::string_view(entry.raw_date);
      log_upsert.reset();
      log_upsert.bind(1, entry.log_id).bind(2, cache->gc_code).bind(3, log_date).bind(4, entry.log_type);
      log_upsert.bind(5, "Field Note").bind(6, entry.text).run();
      ++result.notes_saved;
    }
  } catch (const sqlite::DbError& e) {
    throw Error(e.what());
  }
}

FieldNotesImportResult run_field_notes_import(app::AppHandle& app, const std::vector<std::string>& paths) {
  db::ProgressReporter progress(app, db::kProgressImport);
  FieldNotesImportResult result;
  std::vector<FieldNoteEntry> entries;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string label = file_label(paths[i], "Field Notes");
    db::emit_transfer_progress(progress, "reading", 0, 0, label, i + 1, paths.size());
    std::string error;
    auto bytes = read_file_bytes(paths[i], error);
    if (!bytes) {
      result.warnings.push_back(
          fmt::format("{}: Field-Notes-Datei konnte nicht gelesen werden: {}", label, error));
      continue;
    }
    FieldNotesParse parse = parse_field_notes(split_field_note_records(decode_field_notes_bytes(*bytes)));
    for (auto& entry : parse.entries) entries.push_back(std::move(entry));
    for (auto& warning : parse.warnings) result.warnings.push_back(std::move(warning));
    result.skipped += parse.skipped;
    ++result.files_processed;
  }

  app::AppState& state = app_state_of(app);
  std::lock_guard lock(state.mutex);
  db::emit_transfer_progress(progress, "saving", 0, entries.size(), "Field Notes");
  sqlite3* db = require_connection(state.record);
  {
    ImportTransaction transaction(db, "Transaktion konnte nicht gestartet werden: {}");
    apply_field_notes(db, entries, result);
    transaction.commit("Transaktion konnte nicht abgeschlossen werden: {}");
  }
  result.total_in_db = db::count_caches(state.record);
  result.entries_read = entries.size();
  db::emit_transfer_progress(progress, "saving", entries.size(), entries.size(), "Field Notes");
  return result;
}

}  // namespace trevanto::import

#include "import/project_gc_csv_import.h"

#include "app/app_state.h"
#include "db/progress.h"
#include "db/schema.h"
#include "import/code_lookup.h"
#include "import/import_run.h"
#include "import/sqlite_statement.h"
#include "import/import_text.h"
#include "import/text_input.h"
#include "util/error.h"

#include <fmt/format.h>

#include <mutex>
#include <unordered_set>

namespace trevanto::import {

using namespace text;

OrderedJson to_json(const ProjectGcCsvImportResult& r) {
  OrderedJson out;
  out["filesProcessed"] = r.files_processed;
  out["rowsRead"] = r.rows_read;
  out["matchedInDb"] = r.matched_in_db;
  out["updated"] = r.updated;
  out["fpUpdated"] = r.fp_updated;
  out["archivedUpdated"] = r.archived_updated;
  out["disabledUpdated"] = r.disabled_updated;
  out["foundUpdated"] = r.found_updated;
  out["notInDb"] = r.not_in_db;
  out["skipped"] = r.skipped;
  out["totalInDb"] = r.total_in_db;
  out["warnings"] = r.warnings;
  return out;
}

void apply_project_gc_updates(sqlite3* db, const std::vector<ProjectGcRow>& rows,
                              ProjectGcCsvImportResult& result) {
  CodeLookup codes = load_code_lookup(db, "CSV-Abfrage fehlgeschlagen: ");
  Statement lookup, update;
  if (!lookup.prepare(db, "SELECT favorite_points, available, archived, found FROM caches WHERE id = ?1"))
    fail("CSV-Abfrage fehlgeschlagen: {}", db_error(db));
  if (!update.prepare(db,
                      "UPDATE caches SET favorite_points = ?1, available = ?2, archived = ?3, found = ?4 "
                      "WHERE id = ?5"))
    fail("CSV-Update fehlgeschlagen: {}", db_error(db));

  std::unordered_set<std::int64_t> matched, updated;
  for (const auto& row : rows) {
    const CodeLookup::Cache* cache = codes.find(row.code);
    if (!cache) {
      ++result.not_in_db;
      continue;
    }
    matched.insert(cache->id);
    lookup.reset();
    lookup.bind_int64(1, cache->id);
    if (lookup.step() != SQLITE_ROW) fail("Fehler beim Prüfen von {}: {}", row.code, db_error(db));
    int fp_type = lookup.column_type(0);
    if (fp_type != SQLITE_NULL && fp_type != SQLITE_INTEGER)
      fail("Fehler beim Prüfen von {}: Favoritenpunkte sind keine ganze Zahl", row.code);
    std::optional<std::int64_t> favorite_points;
    if (fp_type == SQLITE_INTEGER) favorite_points = lookup.column_int64(0);
    bool available = lookup.column_int64(1) != 0;
    bool archived = lookup.column_int64(2) != 0;
    bool found = lookup.column_int64(3) != 0;
    lookup.reset();

    bool changed = false;
    if (row.favorite_points && favorite_points != row.favorite_points) {
      favorite_points = row.favorite_points;
      ++result.fp_updated;
      changed = true;
    }
    if (row.archived) {
      if (!archived || available) {
        archived = true;
        available = false;
        ++result.archived_updated;
        changed = true;
      }
    } else if (row.disabled && (available || archived)) {
      available = false;
      archived = false;
      ++result.disabled_updated;
      changed = true;
    }
    if (row.found && !found) {
      found = true;
      ++result.found_updated;
      changed = true;
    }
    if (!changed) continue;
    update.reset();
    update.bind_optional_int64(1, favorite_points);
    update.bind_int64(2, available ? 1 : 0);
    update.bind_int64(3, archived ? 1 : 0);
    update.bind_int64(4, found ? 1 : 0);
    update.bind_int64(5, cache->id);
    if (update.step() != SQLITE_DONE) fail("Fehler beim Aktualisieren von {}: {}", row.code, db_error(db));
    updated.insert(cache->id);
  }
  result.matched_in_db = matched.size();
  result.updated = updated.size();
}

ProjectGcCsvImportResult run_project_gc_csv_import(app::AppHandle& app, const std::string& path) {
  db::ProgressReporter progress(app, db::kProgressImport);
  std::string label = file_label(path, "Project-GC CSV");
  db::emit_transfer_progress(progress, "reading", 0, 0, label);
  std::string error;
  auto bytes = read_file_bytes(path, error);
  if (!bytes) fail("CSV-Datei konnte nicht gelesen werden: {}", error);
  ProjectGcParse parse = parse_project_gc_csv(*bytes);

  ProjectGcCsvImportResult result;
  result.skipped = parse.skipped;
  if (parse.rows.empty() && parse.skipped > 0)
    result.warnings.push_back("Keine gültigen GC-Codes in der CSV-Datei gefunden.");

  app::AppState& state = app_state_of(app);
  std::lock_guard lock(state.mutex);
  db::emit_transfer_progress(progress, "saving", 0, parse.rows.size(), label);
  sqlite3* db = require_connection(state.record);
  {
    ImportTransaction transaction(db, "CSV-Transaktion fehlgeschlagen: {}");
    apply_project_gc_updates(db, parse.rows, result);
    transaction.commit("CSV-Transaktion konnte nicht gespeichert werden: {}");
  }
  result.total_in_db = db::count_caches(state.record);
  result.rows_read = parse.rows.size();
  db::emit_transfer_progress(progress, "saving", parse.rows.size(), parse.rows.size(), label);
  return result;
}

}  // namespace trevanto::import

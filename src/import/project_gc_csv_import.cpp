/*
 * Writes the values of parsed CSV rows onto caches that the database already holds and counts what
 * changed. run_project_gc_csv_import reads and parses the file before it takes the state mutex,
 * then calls apply_project_gc_updates between the start and the commit of one transaction. Each
 * matched row is compared with the stored values read at that moment, and a write follows only
 * when something differs. An absent or false cell leaves the stored value as it is.
 */
#include "import/project_gc_csv_import.h"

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

namespace {

// A prepared statement, or the error `text` with the database's message.
sqlite::Statement prepare_or_fail(sqlite3* db, std::string_view sql, std::string_view text) {
  try {
    return sqlite::Statement(db, sql);
  } catch (const sqlite::DbError& e) {
    // `text` is known only at run time, hence fmt::runtime; it needs one {} for the message.
    throw Error(fmt::format(fmt::runtime(text), e.what()));
  }
}

// Two stored flags give three states: available and not archived is active, neither is disabled,
// archived and not available is archived.
struct StoredFlags {
  std::optional<std::int64_t> favorite_points;
  bool available = true, archived = false, found = false;
};

StoredFlags read_stored_flags(sqlite::Statement& lookup, std::int64_t id, const std::string& code) {
  try {
    lookup.reset();
    lookup.bind(1, id);
    // The id comes from the code lookup, so a missing row is an error here, not a cache to count
    // as unknown.
    if (!lookup.step()) fail("Fehler beim Prüfen von {}: Cache nicht gefunden", code);
    // SQLite can hold any type in a column, and reading text or a fraction as an integer would
    // convert it silently, so the type is checked first.
    int fp_type = lookup.column_type(0);
    if (fp_type != SQLITE_NULL && fp_type != SQLITE_INTEGER)
      fail("Fehler beim Prüfen von {}: Favoritenpunkte sind keine ganze Zahl", code);
    StoredFlags stored;
    if (fp_type == SQLITE_INTEGER) stored.favorite_points = lookup.column_int64(0);
    stored.available = lookup.column_int64(1) != 0;
    stored.archived = lookup.column_int64(2) != 0;
    stored.found = lookup.column_int64(3) != 0;
    // Ends the read, so no cursor stays open on the table when the update runs.
    lookup.reset();
    return stored;
  } catch (const sqlite::DbError& e) {
    fail("Fehler beim Prüfen von {}: {}", code, e.what());
  }
}

}  // namespace

void apply_project_gc_updates(sqlite3* db, const std::vector<ProjectGcRow>& rows,
                              ProjectGcCsvImportResult& result) {
  // Loaded once for all rows; the loop below changes neither ids nor codes.
  CodeLookup codes = load_code_lookup(db, "CSV-Abfrage fehlgeschlagen: ");
  sqlite::Statement lookup =
      prepare_or_fail(db, "SELECT favorite_points, available, archived, found FROM caches WHERE id = ?1",
                      "CSV-Abfrage fehlgeschlagen: {}");
  sqlite::Statement update = prepare_or_fail(
      db, "UPDATE caches SET favorite_points = ?1, available = ?2, archived = ?3, found = ?4 WHERE id = ?5",
      "CSV-Update fehlgeschlagen: {}");

  // The sets count caches, while the per-field counters count changes. With 3 stored, two rows for
  // one cache with 5 and then 7 points give fp_updated 2 but updated 1.
  std::unordered_set<std::int64_t> matched, updated;
  for (const auto& row : rows) {
    const CodeLookup::Cache* cache = codes.find(row.code);
    if (!cache) {
      ++result.not_in_db;
      continue;
    }
    matched.insert(cache->id);
    // Read again for every row, so a second row for the same cache sees what the first one wrote.
    StoredFlags c = read_stored_flags(lookup, cache->id, row.code);

    bool changed = false;
    // A row without favourite points does not erase the stored number.
    if (row.favorite_points && c.favorite_points != row.favorite_points) {
      c.favorite_points = row.favorite_points;
      ++result.fp_updated;
      changed = true;
    }
    if (row.archived) {
      // Archived wins when a row has both flags. The second test also catches a cache stored as
      // archived but still available.
      if (!c.archived || c.available) {
        c.archived = true;
        c.available = false;
        ++result.archived_updated;
        changed = true;
      }
    } else if (row.disabled && (c.available || c.archived)) {
      // A disabled row also lifts a stored archived flag. A row with neither flag does not make
      // the cache active again.
      c.available = false;
      c.archived = false;
      ++result.disabled_updated;
      changed = true;
    }
    if (row.found && !c.found) {
      c.found = true;
      ++result.found_updated;
      changed = true;
    }
    // Importing the same file again therefore writes nothing for rows that already match.
    if (!changed) continue;
    try {
      update.reset();
      // The statement sets four columns at once, so the unchanged ones carry the values just read.
      update.bind(1, c.favorite_points)
          .bind(2, c.available)
          .bind(3, c.archived)
          .bind(4, c.found)
          .bind(5, cache->id);
      update.run();
    } catch (const sqlite::DbError& e) {
      fail("Fehler beim Aktualisieren von {}: {}", row.code, e.what());
    }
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
  // Warns only when there were data rows and none was usable; a file with just a header gives no
  // warning.
  if (parse.rows.empty() && parse.skipped > 0)
    result.warnings.push_back("Keine gültigen GC-Codes in der CSV-Datei gefunden.");

  app::AppState& state = app_state_of(app);
  // Held until the function returns, so the updates and the final count run under the same lock.
  std::lock_guard lock(state.mutex);
  db::emit_transfer_progress(progress, "saving", 0, parse.rows.size(), label);
  sqlite3* db = require_connection(state.record);
  {
    // The inner block ends the transaction object before the caches are counted. An exception from
    // the updates bypasses the commit.
    ImportTransaction transaction(db, "CSV-Transaktion fehlgeschlagen: {}");
    apply_project_gc_updates(db, parse.rows, result);
    transaction.commit("CSV-Transaktion konnte nicht gespeichert werden: {}");
  }
  result.total_in_db = db::count_caches(state.record);
  // Counts the accepted rows: with nine usable rows and one skipped, this is 9.
  result.rows_read = parse.rows.size();
  db::emit_transfer_progress(progress, "saving", parse.rows.size(), parse.rows.size(), label);
  return result;
}

}  // namespace trevanto::import

/*
 * Reads the whole GSAK file before taking the state mutex, so the lock covers only the writes, the
 * index refresh and the final count. Caches are stored before waypoints, and the index is
 * refreshed after both. The progress label is made once from the path and goes with each stage. An
 * exception from a step ends the run without a summary.
 */
#include "import/gsak_import.h"

#include <mutex>

#include "app/app_state.h"
#include "db/description_index.h"
#include "db/progress.h"
#include "db/schema.h"
#include "import/gsak_reader.h"
#include "import/import_run.h"
#include "import/import_writer.h"
#include "import/text_input.h"

namespace trevanto::import {

ImportSummary run_gsak_import(app::AppHandle& app, const std::string& path) {
  db::ProgressReporter progress(app, db::kProgressImport);
  std::string label = text::file_label(path, "GSAK sqlite.db3");
  db::emit_transfer_progress(progress, "reading", 0, 0, label);
  GpxDocument document = read_gsak_database(path);

  app::AppState& state = app_state_of(app);
  std::lock_guard lock(state.mutex);
  ImportSummary summary;
  summary.files_processed = 1;
  summary.skipped = document.skipped;
  if (!document.caches.empty()) {
    CacheStoreCounts counts = store_imported_caches(
        state.record.connection, document.caches, [&](std::uint64_t current, std::uint64_t total) {
          db::emit_transfer_progress(progress, "saving", current, total, label);
        });
    summary.imported = counts.imported;
    summary.updated = counts.updated;
    summary.logs_imported = counts.logs_imported;
    summary.logs_updated = counts.logs_updated;
  }
  if (!document.waypoints.empty()) {
    db::emit_transfer_progress(progress, "finalizing", 0, 0, label);
    WaypointStoreCounts counts = store_imported_waypoints(state.record.connection, document.waypoints);
    summary.waypoints_imported = counts.imported;
    summary.waypoints_updated = counts.updated;
  }
  // This refresh and the count below also run when the document held no caches and no waypoints,
  // so total_in_db is filled in either way.
  search::IndexProgress index_progress{progress, label};
  search::refresh_description_index(state.record, &index_progress);
  summary.total_in_db = db::count_caches(state.record);
  return summary;
}

}  // namespace trevanto::import

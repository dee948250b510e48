/*
 * Connects four import commands to their workers. Each handler reads its arguments from the call,
 * runs the worker synchronously on the call's application handle and wraps the returned summary as
 * the answer. GPX and GSAK answers go through serialize_import_summary, the other two through
 * to_json. Handlers catch nothing, so errors from argument reading or from a worker leave them as
 * exceptions.
 */
#include "import/import_commands.h"

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "import/field_notes_import.h"
#include "import/gpx_import.h"
#include "import/gsak_import.h"
#include "import/project_gc_csv_import.h"
#include "util/error.h"

namespace trevanto::import {

namespace {

// Only a missing fromBrowser gets a default here, namely false; the two page values are passed on
// just as the optional readers return them.
GpxImportArgs read_gpx_import_args(const app::Call& call) {
  GpxImportArgs args;
  args.paths = app::arg_text_list(call, "paths");
  args.from_browser = app::arg_flag_opt(call, "fromBrowser").value_or(false);
  args.page_favorite_points = app::arg_int_opt(call, "pageFavoritePoints");
  args.page_favorite_gc_code = app::arg_text_opt(call, "pageFavoriteGcCode");
  return args;
}

}  // namespace

void register_import_commands(app::Dispatcher& dispatcher) {
  using app::Call;
  using app::Mode;
  dispatcher.add(
      "import_gpx_files", Mode::Async,
      [](Call& call) -> app::Answer {
        // Arguments are read in full before the worker starts, so an error while reading them
        // leaves the database untouched.
        const auto args = read_gpx_import_args(call);
        app::arg_state<app::AppState>(call, "AppState");
        return serialize_import_summary(run_gpx_import(*call.app, args));
      },
      "import.gpx", "Import-Task fehlgeschlagen: ");
  dispatcher.add(
      "import_field_notes", Mode::Async,
      [](Call& call) {
        auto paths = app::arg_text_list(call, "paths");
        return app::Answer(to_json(run_field_notes_import(*call.app, paths)));
      },
      "import.field_notes", "Field-Notes-Import fehlgeschlagen: ");
  dispatcher.add(
      "import_project_gc_csv", Mode::Async,
      [](Call& call) {
        auto path = app::arg_text(call, "path");
        return app::Answer(to_json(run_project_gc_csv_import(*call.app, path)));
      },
      "import.project_gc_csv", "Project-GC CSV-Import fehlgeschlagen: ");
  dispatcher.add(
      "import_gsak_database", Mode::Async,
      [](Call& call) {
        auto path = app::arg_text(call, "path");
        return app::Answer(serialize_import_summary(run_gsak_import(*call.app, path)));
      },
      "import.gsak", "Import-Task fehlgeschlagen: ");
}

}  // namespace trevanto::import

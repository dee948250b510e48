#include "import/more_import_commands.h"

#include <fmt/format.h>

#include <exception>

#include "app/dispatcher.h"
#include "import/field_notes_import.h"
#include "import/gsak_import.h"
#include "import/project_gc_csv_import.h"
#include "util/error.h"

namespace trevanto::import {
void register_more_import_commands(app::Dispatcher& dispatcher) {
  using app::Call;
  using app::Mode;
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

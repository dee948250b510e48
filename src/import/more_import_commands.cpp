#include "import/more_import_commands.h"

#include <fmt/format.h>

#include <exception>

#include "app/dispatcher.h"
#include "import/field_notes_import.h"
#include "import/gsak_import.h"
#include "import/project_gc_csv_import.h"
#include "util/error.h"

namespace trevanto::import {
namespace {

// Runs a worker; an unexpected failure becomes the command's error with `aborted_text`.
template <typename Work>
app::Answer run_worker(std::string_view aborted_text, Work&& work) {
  try {
    return work();
  } catch (const Error&) {
    throw;
  } catch (const std::exception& e) {
    throw Error(fmt::format(fmt::runtime(aborted_text), e.what()));
  }
}

}  // namespace

void register_more_import_commands(app::Dispatcher& dispatcher) {
  using app::Call;
  using app::Mode;
  dispatcher.add(
      "import_field_notes", Mode::Async,
      [](Call& call) {
        auto paths = app::arg_text_list(call, "paths");
        return run_worker("Field-Notes-Import fehlgeschlagen: {}",
                          [&] { return app::Answer(to_json(run_field_notes_import(*call.app, paths))); });
      },
      "import.field_notes");
  dispatcher.add(
      "import_project_gc_csv", Mode::Async,
      [](Call& call) {
        auto path = app::arg_text(call, "path");
        return run_worker("Project-GC CSV-Import fehlgeschlagen: {}",
                          [&] { return app::Answer(to_json(run_project_gc_csv_import(*call.app, path))); });
      },
      "import.project_gc_csv");
  dispatcher.add(
      "import_gsak_database", Mode::Async,
      [](Call& call) {
        auto path = app::arg_text(call, "path");
        return run_worker("Import-Task fehlgeschlagen: {}", [&] {
          return app::Answer(serialize_import_summary(run_gsak_import(*call.app, path)));
        });
      },
      "import.gsak");
}

}  // namespace trevanto::import

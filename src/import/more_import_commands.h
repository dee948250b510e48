// The commands of the GSAK, field-notes and Project-GC CSV imports.
#pragma once

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::import {

// import_gsak_database, import_field_notes, import_project_gc_csv.
void register_more_import_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::import

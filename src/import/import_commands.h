// The import commands: GPX files (also zipped), GSAK databases, field notes and Project-GC CSV files.
#pragma once

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::import {

// import_gpx_files, import_gsak_database, import_field_notes, import_project_gc_csv.
void register_import_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::import

/*
 * Passes one dispatcher to the four macro command groups in turn, so that a single call registers
 * them all.
 */
#include "macros/macro_commands.h"

#include "macros/capability_scan.h"
#include "macros/macro_files.h"
#include "macros/macro_run.h"
#include "macros/macro_ui.h"

namespace trevanto::macros {

void register_macro_commands(app::Dispatcher& dispatcher) {
  register_macro_run_commands(dispatcher);
  register_macro_file_commands(dispatcher);
  register_capability_commands(dispatcher);
  register_macro_ui_commands(dispatcher);
}

}  // namespace trevanto::macros

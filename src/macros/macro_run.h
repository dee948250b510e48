// One macro run: its own connection and transaction on the active database, a fresh engine with every
// script function, then rollback (dry run or failure) or index flush and commit; and the command run_macro.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app_handle.h"
#include "app/config.h"
#include "macros/engine.h"
#include "macros/macro_context.h"
#include "macros/script_functions.h"

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::macros {

struct MacroRunInputs {
  std::string code;
  bool dry_run = false;
  std::vector<std::string> filtered_codes;
  std::vector<std::string> selected_codes;
  bool allow_browser_control = false;
};

// What a run needs besides its inputs; tests replace the dialog bridge, the sleeper and the limits.
struct MacroRunEnvironment {
  std::string db_path;
  std::optional<HomeCoords> home;
  std::vector<app::SavedFilter> saved_filters;
  MacroDialogBridgePtr dialog;
  MacroBrowserBridgePtr browser;
  Sleeper sleeper;
  EngineLimits limits;
  // Registered after the script functions (tests add probes that write through the run's connection).
  std::function<void(Engine&, const RunCaptures&)> extra_functions;
};

// Home coordinates only when both are set, finite and within -90..90 and -180..180.
std::optional<HomeCoords> home_coords_from_settings(std::optional<double> lat, std::optional<double> lon);

// Always a result: every failure from opening the connection on is reported inside it.
MacroRunResult execute_macro(const MacroRunInputs& inputs, const MacroRunEnvironment& environment);

// Copies what the run needs from AppState, runs it and logs a failed run under "macro.run" or
// "macro.dry_run". The error text when the run cannot start.
std::variant<MacroRunResult, std::string> run_macro_blocking(app::AppHandle& app,
                                                             const MacroRunInputs& inputs);

void register_macro_run_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::macros

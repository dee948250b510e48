// The script functions of a run: what a registration may capture from the run, and the one ordered list
// of function groups that every run registers. A family of script functions lives in a file of its own
// with one `register_..._functions(Engine&, const RunCaptures&)` and one line in script_functions.cpp.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_handle.h"
#include "app/macro_browser.h"
#include "macros/engine.h"
#include "macros/macro_context.h"
#include "macros/macro_ui.h"

namespace trevanto::macros {

struct HomeCoords {
  double lat = 0;
  double lon = 0;
};

// The run's handle on the in-app browser (built by the browser's factory; none without one).
using MacroBrowserBridge = app::MacroBrowserBridge;
using MacroBrowserBridgePtr = app::MacroBrowserBridgePtr;

using Sleeper = std::function<void(std::chrono::milliseconds)>;

// Everything a registration may capture: each function copies the pointer or the values it needs.
struct RunCaptures {
  MacroContextPtr context;
  std::optional<HomeCoords> home;
  MacroDialogBridgePtr dialog;  // none: dialogs are not available
  bool dry_run = false;
  MacroBrowserBridgePtr browser;
  bool allow_browser_control = false;
  Sleeper sleeper;  // sleep(); the thread's sleep when empty
};

// Registers every script function of a run, in registration order.
void register_script_functions(Engine& engine, const RunCaptures& run);

// ---- the groups, in the order of register_script_functions ----
void register_output_functions(Engine& engine, const RunCaptures& run);       // log
void register_cache_query_functions(Engine& engine, const RunCaptures& run);  // cache_count ... get_cache
void register_filter_functions(Engine& engine,
                               const RunCaptures& run);  // list_filter_presets ... clear_selection
void register_description_search_functions(Engine& engine, const RunCaptures& run);  // search_description ...
void register_waypoint_query_function(Engine& engine, const RunCaptures& run);       // waypoints
void register_cache_attribute_functions(Engine& engine, const RunCaptures& run);     // attributes ... logs
void register_sql_query_function(Engine& engine, const RunCaptures& run);            // sql_query
void register_cache_setter_functions(Engine& engine, const RunCaptures& run);  // set_user_data ... set_coords
void register_cache_creation_functions(Engine& engine, const RunCaptures& run);  // create_cache, upsert_cache
void register_cache_field_functions(Engine& engine, const RunCaptures& run);  // update_cache ... descriptions
void register_waypoint_change_functions(Engine& engine,
                                        const RunCaptures& run);  // add_waypoint ... delete_waypoint
void register_cache_change_functions(Engine& engine, const RunCaptures& run);  // add_log ... delete_cache
void register_geo_helper_functions(Engine& engine, const RunCaptures& run);    // distance_km ... to_float
void register_dialog_functions(Engine& engine, const RunCaptures& run);        // show_form ... prompt
void register_sleep_function(Engine& engine, const RunCaptures& run);          // sleep
void register_browser_functions(Engine& engine, const RunCaptures& run);  // browser_open ... browser_eval

// The codes send_to_project_gc passes: strings, and the gc_code strings of maps; blank ones dropped.
std::vector<std::string> codes_from_script_values(const Array& values);

}  // namespace trevanto::macros

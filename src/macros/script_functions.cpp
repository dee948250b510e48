/*
 * Builds the function set of a run by calling the registration of each group in one fixed order,
 * and defines the log group itself.
 */
#include "macros/script_functions.h"

namespace trevanto::macros {

void register_script_functions(Engine& engine, const RunCaptures& run) {
  register_output_functions(engine, run);
  register_cache_query_functions(engine, run);
  register_filter_functions(engine, run);
  register_description_search_functions(engine, run);
  register_waypoint_query_function(engine, run);
  register_cache_attribute_functions(engine, run);
  register_sql_query_function(engine, run);
  register_cache_setter_functions(engine, run);
  register_cache_creation_functions(engine, run);
  register_cache_field_functions(engine, run);
  register_waypoint_change_functions(engine, run);
  register_cache_change_functions(engine, run);
  register_geo_helper_functions(engine, run);
  register_dialog_functions(engine, run);
  register_sleep_function(engine, run);
  register_browser_functions(engine, run);
}

void register_output_functions(Engine& engine, const RunCaptures& run) {
  // The lambda keeps its own copy of the context pointer and does not refer to `run` after
  // registration. Values of every type are accepted: log(2.0) appends "2.0", unit appends an empty
  // text.
  engine.register_function("log", {ParamType::Any}, [context = run.context](Args args) -> Value {
    append_output_line(*context, display_text(args[0]));
    return Unit{};
  });
}

}  // namespace trevanto::macros

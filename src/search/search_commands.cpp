/*
 * Connects the page's search commands to the code that runs them. Each handler reads its arguments
 * from the call, fetches the AppState, runs one search function and hands the result back as JSON.
 * The two rule commands share read_groups, which settles a bad argument before the state is
 * fetched.
 */
#include "search/search_commands.h"

#include <mutex>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "search/description_rules.h"
#include "search/log_filter.h"
#include "search/own_log_stats.h"

namespace trevanto::search {

namespace {

using app::Answer;
using app::Call;

// The `groups` argument read by `reader`; any reading error is the call's invalid-arguments error.
template <typename Reader>
auto read_groups(const Call& call, Reader&& reader) {
  // Stays null when the arguments are not an object or lack the key; an explicit JSON null is then
  // reported with the same message.
  const Json* value = nullptr;
  if (call.args.is_object()) {
    auto it = call.args.find("groups");
    if (it != call.args.end()) value = &*it;
  }
  if (!value || value->is_null())
    app::invalid_args(call, "groups", fmt::format("command {} missing required key groups", call.name));
  // Only RecordError is turned into an argument error; an exception of another type passes through
  // to the caller.
  try {
    return reader(*value);
  } catch (const RecordError& error) {
    app::invalid_args(call, "groups", error.what());
  }
}

Json codes_json(const std::vector<std::string>& codes) {
  Json out = Json::array();
  for (const std::string& code : codes) out.push_back(code);
  return out;
}

Answer match_description_rules(Call& call) {
  // The rules are parsed completely before the state is fetched, so a malformed rule ends the call
  // without a search.
  auto groups = read_groups(call, read_description_filter_groups);
  auto& state = app::arg_state<app::AppState>(call, "AppState");
  return codes_json(run_description_rules(state, groups));
}

Answer match_log_filter(Call& call) {
  auto groups = read_groups(call, read_log_filter_groups);
  auto& state = app::arg_state<app::AppState>(call, "AppState");
  return codes_json(run_log_filter(state, groups));
}

Answer get_own_log_stats(Call& call) {
  auto cacher_name = app::arg_text_opt(call, "cacherName");
  auto gc_codes = app::arg_text_list_opt(call, "gcCodes");
  auto& state = app::arg_state<app::AppState>(call, "AppState");
  return serialize_own_log_stats(run_own_log_stats(state, cacher_name, gc_codes));
}

}  // namespace

void register_search_commands(app::Dispatcher& dispatcher) {
  using app::Mode;
  dispatcher.add("match_description_rules", Mode::Async, match_description_rules, "",
                 "Filter-Task fehlgeschlagen: ");
  dispatcher.add("match_log_filter", Mode::Async, match_log_filter, "", "Log-Filter-Task fehlgeschlagen: ");
  dispatcher.add("get_own_log_stats", Mode::Async, get_own_log_stats);
}

}  // namespace trevanto::search

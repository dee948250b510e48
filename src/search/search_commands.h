// The page commands of search and filter matching: match_description_rules, match_log_filter and
// get_own_log_stats.
#pragma once

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::search {

void register_search_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::search

// Which browser functions a macro's Lua source calls, split into safe and privileged ones, read from the
// text alone; and the command inspect_macro_capabilities.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::macros {

struct MacroBrowserCapabilities {
  std::vector<std::string> safe_calls;        // each name once, in the order of its first call
  std::vector<std::string> privileged_calls;  // likewise
};

// Skips comments ("--", "--[[ ]]", "--[==[ ]==]") and strings ('...', "...", "[[ ]]", "[==[ ]==]"); a name
// is a call when, after blanks or tabs, "(", a quote, "{" or a long bracket follows. Never fails.
MacroBrowserCapabilities scan_browser_calls(std::string_view code);

OrderedJson capabilities_json(const MacroBrowserCapabilities& capabilities);

void register_capability_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::macros

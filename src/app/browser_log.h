// The browser debug log "browser_debug.log" beside the error log: one time-stamped line per call from the
// in-app browser and the site automations; lines about a failure also reach the error log under "browser".
#pragma once

#include <string_view>

#include "app/app_handle.h"
#include "app/managed_states.h"

namespace trevanto::app {

// Appends "[{seconds}][gc-browser] {message}" to the log file and to standard error. Never fails.
void browser_log(const BrowserState& state, std::string_view message);

// The managed BrowserState (registered by the setup steps before any window exists), or nullptr.
BrowserState* get_browser_state(AppHandle& app);

}  // namespace trevanto::app

// The page's commands of the in-app browser: the layout sync, opening addresses and site presets, tabs,
// navigation, the quick adds, and the clean-up of finished downloads.
#pragma once

#include <cstdint>

#include "app/app_handle.h"
#include "app/dispatcher.h"
#include "app/managed_states.h"

namespace trevanto::browser {

// Seconds a quick add waits for its download.
inline constexpr int kQuickAddListSeconds = 45;
inline constexpr int kQuickAddCacheSeconds = 20;

void set_quick_add_deadline(app::BrowserState& state, std::uint64_t tab_id, int seconds);

void register_browser_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::browser

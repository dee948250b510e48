// The title-changed callback of a browser tab: page scripts report to the back end through marked
// document titles ("__TRVN_..."); every other title is the page's own and becomes the tab's title.
#pragma once

#include <cstdint>
#include <string>

#include "app/app_handle.h"

namespace trevanto::browser {

// Main thread. Handles one new title of the tab's web view; all failures are silent.
void handle_page_title_message(app::AppHandle& app, std::uint64_t tab_id, const std::string& title);

// An ordinary page title: stored trimmed in the tab (a title beginning "__TRVN_" is ignored); the
// tabs-changed event follows when it changed.
void handle_ordinary_title(app::AppHandle& app, std::uint64_t tab_id, const std::string& title);

}  // namespace trevanto::browser

// The settings commands: application settings, filter presets and the table's column layout.
#pragma once

#include <string>
#include <vector>

#include "app/config.h"
#include "util/json.h"

namespace trevanto::app {

class Dispatcher;

// The twelve settings in the page's form, home coordinates only as a valid pair. The caller holds the
// AppState lock.
OrderedJson app_settings_from_config(const PersistedConfig& config);

// Sorts presets stably by their names' full Unicode lower-case form, compared byte by byte.
void sort_saved_filters(std::vector<SavedFilter>& filters);

void register_settings_commands(Dispatcher& dispatcher);

}  // namespace trevanto::app

// The setup steps that need no window: data folder, error log, folders, settings, managed states.
// The platform runs these first and then the window steps; trevanto-cmd runs only these.
#pragma once

#include "app/app_handle.h"

#include <filesystem>

namespace trevanto::app {

// Runs the headless setup steps with `data_dir` as the application data folder. Never fails.
void setup_core(AppHandle& app, const std::filesystem::path& data_dir);

}  // namespace trevanto::app

// The setup steps that need no window: data folder, error log, folders, settings, managed states.
// The platform runs these first and then the window steps; trevanto-cmd runs only these.
#pragma once

#include <filesystem>
#include <optional>

#include "app/app_handle.h"
#include "app/config.h"

namespace trevanto::wiring {

// Runs the headless setup steps with `data_dir` as the application data folder. Never fails.
void setup_core(app::AppHandle& app, const std::filesystem::path& data_dir);

// Removes everything inside `folder` (a link to a folder loses only the link); the folder itself stays,
// and is not created when missing. Failures are skipped.
void empty_folder(const std::filesystem::path& folder);

// The settings of the file at `path`, or nothing when it is missing, unreadable, not UTF-8 or not
// acceptable.
std::optional<app::PersistedConfig> load_settings_file(const std::filesystem::path& path);

}  // namespace trevanto::wiring

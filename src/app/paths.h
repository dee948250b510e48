// Where the application keeps its files.
#pragma once

#include <filesystem>
#include <optional>

namespace trevanto::app {

inline constexpr const char* kAppIdentifier = "com.trevanto.app";
inline constexpr const char* kAppVersion = "0.4.20-alpha";
inline constexpr const char* kProductName = "Trevanto";

// XDG_DATA_HOME when set and not empty, else HOME/.local/share; none without either.
std::optional<std::filesystem::path> user_data_base();

// The application data folder: user_data_base()/com.trevanto.app, or TMPDIR (or /tmp)/trevanto.
std::filesystem::path app_data_dir();

}  // namespace trevanto::app

// The error log "error.log" in the data folder, with one older generation "error.log.1".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trevanto::app {

class Dispatcher;

// Sets up the log in `data_dir` (or replaces its paths when it exists already).
void init_error_log(const std::filesystem::path& log_path, const std::filesystem::path& data_dir);

// Installs the terminate and fatal-signal handlers that write a fatal error to the log. Once per process.
void install_panic_hook();

// Writes one entry. Never fails; safe from any thread. Before init_error_log it writes to standard error.
void app_log(std::string_view category, std::string_view message,
             std::optional<std::string_view> details = std::nullopt);

// Trimmed text, cut after 16000 code points with " … [gekürzt]".
std::string truncate_log_text(std::string_view text);

// log_frontend_error, get_error_log_info, open_error_log, clear_error_log.
void register_error_log_commands(Dispatcher& dispatcher);

}  // namespace trevanto::app

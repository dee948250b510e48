#include "app/error_log.h"

#include <cstdio>
#include <string>

namespace trevanto::app {

// Minimal version: standard error only, until the full log lands.
void init_error_log(const std::filesystem::path&, const std::filesystem::path&) {}
void install_panic_hook() {}

void app_log(std::string_view category, std::string_view message, std::optional<std::string_view>) {
  std::string line = "[error_log:uninit][" + std::string(category) + "] " + std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string truncate_log_text(std::string_view text) { return std::string(text); }

void register_error_log_commands(Dispatcher&) {}

}  // namespace trevanto::app

#include "app/paths.h"

#include <cstdlib>

namespace trevanto::app {

std::optional<std::filesystem::path> user_data_base() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg);
  if (const char* home = std::getenv("HOME")) return std::filesystem::path(home) / ".local" / "share";
  return std::nullopt;
}

std::filesystem::path app_data_dir() {
  if (auto base = user_data_base()) return *base / kAppIdentifier;
  const char* tmp = std::getenv("TMPDIR");
  return std::filesystem::path(tmp ? tmp : "/tmp") / "trevanto";
}

}  // namespace trevanto::app

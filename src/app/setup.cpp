/*
 * Creates the data folder before opening the error log inside it, then registers an AppState whose
 * paths lie in that folder. Folder errors go to an error code, so they throw nothing.
 */
#include "app/setup.h"

#include "app/app_state.h"
#include "app/error_log.h"

#include <system_error>

namespace trevanto::app {

void setup_core(AppHandle& app, const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  init_error_log(data_dir / "error.log", data_dir);
  install_panic_hook();
  std::filesystem::create_directories(data_dir / "databases", ec);

  auto state = std::make_shared<AppState>();
  state->data_dir = data_dir;
  state->record.settings_path = data_dir / "config.json";
  state->record.databases_dir = data_dir / "databases";
  app.states().manage(std::move(state));
}

}  // namespace trevanto::app

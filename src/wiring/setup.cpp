#include "wiring/setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/app_state.h"
#include "app/error_log.h"
#include "app/macro_browser.h"
#include "app/managed_states.h"
#include "app/settings_file.h"
#include "browser/macro_browser_bridge.h"
#include "browser/pgc_job.h"
#include "db/database_files.h"
#include "elevation/tile_download.h"
#include "sqlite/sqlite.h"
#include "util/temporary_files.h"

namespace trevanto::wiring {

namespace fs = std::filesystem;

void empty_folder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(fs::status(folder, ec))) return;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path& entry = it->path();
    std::error_code entry_ec;
    bool is_link = fs::is_symlink(fs::symlink_status(entry, entry_ec));
    if (!is_link && fs::is_directory(fs::status(entry, entry_ec)))
      fs::remove_all(entry, entry_ec);
    else
      fs::remove(entry, entry_ec);
  }
}

std::optional<app::PersistedConfig> load_settings_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return app::read_persisted_config(text);
}

namespace {

void reopen_active_database(app::AppRecord& record, const std::optional<std::string>& active_db) {
  if (!active_db) return;
  struct stat st;
  if (::stat(active_db->c_str(), &st) != 0) return;
  // The status answer is dropped; on failure the record keeps no active database.
  try {
    db::open_database_file(record, fs::path(*active_db));
  } catch (const std::exception&) {
  }
}

}  // namespace

void setup_core(app::AppHandle& app, const fs::path& data_dir) {
  sqlite::configure_sqlite_library();
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  app::init_error_log(data_dir / "error.log", data_dir);
  app::install_panic_hook();
  // What a killed process left: its temporaries (noted here while they existed) and settings copies.
  util::set_temporary_registry(data_dir / "temporaries");
  util::remove_stale_temporaries(data_dir / "temporaries");
  app::remove_stale_settings_copies(data_dir / "config.json");

  auto browser = std::make_shared<app::BrowserState>();
  browser->downloads_dir = data_dir / "browser_downloads";
  browser->debug_log_path = data_dir / "browser_debug.log";
  empty_folder(browser->downloads_dir);

  auto state = std::make_shared<app::AppState>();
  state->data_dir = data_dir;
  app::AppRecord& record = state->record;
  record.databases_dir = data_dir / "databases";
  fs::create_directories(record.databases_dir, ec);
  record.settings_path = data_dir / "config.json";
  if (auto config = load_settings_file(record.settings_path)) record.config = std::move(*config);
  // What the file holds now: a later save writes only what this process changes.
  record.active_db_path = record.config.active_db;
  app::remember_persisted_settings(record);
  record.active_db_path.reset();
  std::optional<std::string> active_db = std::move(record.config.active_db);
  record.config.active_db.reset();
  reopen_active_database(record, active_db);

  app.states().manage(std::move(state));
  app.states().manage(std::move(browser));
  app.states().manage(std::make_shared<app::MacroUiState>());
  app.states().manage(
      std::make_shared<app::MacroBrowserBridgeFactory>(browser::macro_browser_bridge_factory()));
  app.states().manage(std::make_shared<app::ElevationFetchState>());
  // The production tile sources, unless the headless runner or the test build registered others first.
  app.states().manage(std::make_shared<elevation::DemSources>());
  browser::install_pgc_job_hooks();
}

}  // namespace trevanto::wiring

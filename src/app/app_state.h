// AppState: the data folder and, under one mutex, the settings, the active database and its connection.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/app_handle.h"
#include "app/config.h"
#include "sqlite/background_checkpoint.h"
#include "sqlite/connection.h"
#include "sqlite/reader_registry.h"

namespace trevanto::app {

struct AppRecord {
  PersistedConfig config;  // every setting; config.active_db mirrors active_db_path
  std::optional<std::string> active_db_path;
  std::filesystem::path settings_path;  // data folder / "config.json"
  std::filesystem::path databases_dir;  // data folder / "databases"
  std::optional<sqlite::Connection> connection;
  // The persisted values as this process last read or wrote them (settings file JSON); a save writes only
  // the keys that changed since, and keeps what another process stored under the others.
  mutable std::optional<OrderedJson> persisted_base;
  // The app settings as last answered to the page: the page sends its whole object back, and only the
  // keys it changed since are its changes.
  std::optional<OrderedJson> page_settings;
  // Reads of the active database that run on connections of their own after the lock is released (the
  // cache list): cancelled before its connection closes or its file is renamed or deleted.
  std::shared_ptr<sqlite::ReaderRegistry> readers = std::make_shared<sqlite::ReaderRegistry>();
  // The background checkpoints of the active database: cancelled before its connection closes or its file
  // is renamed or deleted. Safe to use without the lock; the last member, so it ends first.
  sqlite::CheckpointWorker checkpoints;
};

struct AppState {
  std::filesystem::path data_dir;  // fixed at setup; read without the lock
  std::mutex mutex;
  AppRecord record;  // only while `mutex` is held
};

// The open connection of the record, or nullptr when no database is open.
inline sqlite3* active_connection(const AppRecord& record) {
  return record.connection && *record.connection ? record.connection->get() : nullptr;
}

// The managed AppState, or nullptr before the setup steps have registered it.
inline AppState* get_app_state(AppHandle& app) { return app.states().find<AppState>(); }

}  // namespace trevanto::app

// Shared steps of the import workers: the application state, the active connection and the transaction
// with the import's own error texts.
#pragma once

#include <sqlite3.h>

#include <string_view>

#include "app/app_handle.h"
#include "app/app_state.h"

namespace trevanto::import {

// The managed AppState (registered by the setup before any command runs).
app::AppState& app_state_of(app::AppHandle& app);

// The open connection of the locked record; throws the no-database error when none is open.
sqlite3* require_connection(app::AppRecord& record);

// "BEGIN IMMEDIATE" … "COMMIT"; rolled back on every exit but a successful commit. The texts hold one "{}"
// for the database's message.
class ImportTransaction {
 public:
  ImportTransaction(sqlite3* db, std::string_view begin_error);
  ImportTransaction(const ImportTransaction&) = delete;
  ImportTransaction& operator=(const ImportTransaction&) = delete;
  ~ImportTransaction();

  void commit(std::string_view commit_error);

 private:
  sqlite3* db_;
  bool done_ = false;
};

}  // namespace trevanto::import

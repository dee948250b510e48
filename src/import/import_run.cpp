/*
 * Gives import workers their access to the application state and the open connection, and wraps
 * their writes in a transaction. Failures surface as Error.
 */
#include "import/import_run.h"

#include <fmt/format.h>

#include "sqlite/sqlite.h"
#include "util/error.h"

namespace trevanto::import {
namespace {

constexpr const char* kNoOpenDatabase =
    "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.";

}  // namespace

app::AppState& app_state_of(app::AppHandle& app) {
  auto* state = app.states().find<app::AppState>();
  if (!state) throw Error("state AppState is not managed");
  return *state;
}

sqlite3* require_connection(app::AppRecord& record) {
  if (!record.connection || !*record.connection) throw Error(kNoOpenDatabase);
  return record.connection->get();
}

ImportTransaction::ImportTransaction(sqlite3* db, std::string_view begin_error) : db_(db) {
  // Takes the write lock at once instead of at the first write. If this fails, the constructor
  // throws and the destructor does not run, so nothing is rolled back.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw Error(fmt::format(fmt::runtime(begin_error), sqlite3_errmsg(db_)));
}

ImportTransaction::~ImportTransaction() {
  if (!done_) sqlite::rollback_if_open(db_);
}

void ImportTransaction::commit(std::string_view commit_error) {
  // Set before COMMIT because this method handles a failed commit itself.
  done_ = true;
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return;
  // Copied before the rollback, which can replace the connection's message.
  std::string message = sqlite3_errmsg(db_);
  sqlite::rollback_if_open(db_);
  throw Error(fmt::format(fmt::runtime(commit_error), message));
}

}  // namespace trevanto::import

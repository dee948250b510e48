#include "sqlite/background_checkpoint.h"

#include <string>
#include <system_error>
#include <thread>

namespace trevanto::sqlite {

namespace {

void checkpoint_file(const std::string& path) {
  sqlite3* connection = nullptr;
  if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
      SQLITE_OK)
    sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  sqlite3_close(connection);
}

}  // namespace

void checkpoint_in_background(sqlite3* db) {
  const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
  if (!name || !*name) return;
  std::string path(name);
  try {
    std::thread(checkpoint_file, path).detach();
  } catch (const std::system_error&) {
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
}

}  // namespace trevanto::sqlite

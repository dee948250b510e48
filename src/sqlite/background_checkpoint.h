// Checkpoints of the WAL that run beside the work that filled it.
#pragma once

#include <sqlite3.h>

namespace trevanto::sqlite {

// SQLite's own default of automatic checkpoints, in WAL pages.
inline constexpr int kDefaultAutoCheckpointPages = 1000;

// Copies the WAL of the connection's main database into the database file on a thread and a connection of
// their own: a passive checkpoint never waits for readers or writers, and the caller does not wait for it.
// For the end of a large write whose commits ran with automatic checkpoints off; a database without a file
// is left alone. A checkpoint cut short (the program ends) is taken up by the next one.
void checkpoint_in_background(sqlite3* db);

// Automatic checkpoints off for one large write on `db`; on destruction they are on again and the WAL is
// checkpointed in the background.
class DeferredAutoCheckpoint {
 public:
  explicit DeferredAutoCheckpoint(sqlite3* db) : db_(db) { sqlite3_wal_autocheckpoint(db_, 0); }
  DeferredAutoCheckpoint(const DeferredAutoCheckpoint&) = delete;
  DeferredAutoCheckpoint& operator=(const DeferredAutoCheckpoint&) = delete;
  ~DeferredAutoCheckpoint() {
    sqlite3_wal_autocheckpoint(db_, kDefaultAutoCheckpointPages);
    checkpoint_in_background(db_);
  }

 private:
  sqlite3* db_;
};

}  // namespace trevanto::sqlite

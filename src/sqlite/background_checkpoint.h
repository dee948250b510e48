// Checkpoints of the WAL that run beside the work that filled it.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace trevanto::sqlite {

// SQLite's own default of automatic checkpoints, in WAL pages.
inline constexpr int kDefaultAutoCheckpointPages = 1000;

// Copies WALs into their database files on one thread of its own, each on a connection of its own: a
// passive checkpoint never waits for readers or writers, and the caller does not wait for it. The owner of
// the database cancels the work before it closes, switches, renames or deletes the file, and the worker's
// end cancels and joins it. A checkpoint cut short is taken up by the next one. Every member may be called
// from any thread.
class CheckpointWorker {
 public:
  CheckpointWorker() = default;
  ~CheckpointWorker();
  CheckpointWorker(const CheckpointWorker&) = delete;
  CheckpointWorker& operator=(const CheckpointWorker&) = delete;

  // Queues a checkpoint of the connection's main database file (once, however often it is asked); a
  // database without a file is left alone. After stop() the connection checkpoints itself, at once.
  void checkpoint(sqlite3* db);
  // Drops what is queued, interrupts the running checkpoint and waits until no connection of the worker is
  // open. Later checkpoints are taken again.
  void cancel();
  // As cancel(), and the thread ends; later checkpoints run on the caller's connection.
  void stop();
  // How many checkpoints ran to their end (interrupted ones are not counted).
  std::uint64_t completed() const;

 private:
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::string> pending_;  // file names, each at most once
  sqlite3* running_ = nullptr;       // the connection of the running checkpoint
  bool busy_ = false;                // a checkpoint is between being taken and its connection's close
  bool stopped_ = false;
  std::uint64_t cancels_ = 0;
  std::uint64_t completed_ = 0;
  std::thread thread_;  // started with the first checkpoint
};

// Automatic checkpoints off for one large write on `db`; on destruction they are on again and the WAL is
// checkpointed by `worker`.
class DeferredAutoCheckpoint {
 public:
  DeferredAutoCheckpoint(sqlite3* db, CheckpointWorker& worker) : db_(db), worker_(worker) {
    sqlite3_wal_autocheckpoint(db_, 0);
  }
  DeferredAutoCheckpoint(const DeferredAutoCheckpoint&) = delete;
  DeferredAutoCheckpoint& operator=(const DeferredAutoCheckpoint&) = delete;
  ~DeferredAutoCheckpoint() {
    sqlite3_wal_autocheckpoint(db_, kDefaultAutoCheckpointPages);
    worker_.checkpoint(db_);
  }

 private:
  sqlite3* db_;
  CheckpointWorker& worker_;
};

}  // namespace trevanto::sqlite

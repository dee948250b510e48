#include "sqlite/background_checkpoint.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace trevanto::sqlite {

namespace {

void checkpoint_here(sqlite3* db) {
  sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace

CheckpointWorker::~CheckpointWorker() { stop(); }

void CheckpointWorker::checkpoint(sqlite3* db) {
  const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
  if (!name || !*name) return;
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
      if (std::find(pending_.begin(), pending_.end(), name) == pending_.end()) pending_.emplace_back(name);
      try {
        if (!thread_.joinable()) thread_ = std::thread(&CheckpointWorker::run, this);
        wake_.notify_one();
        return;
      } catch (const std::system_error&) {
        pending_.clear();  // no thread: the caller's connection does the work
      }
    }
  }
  checkpoint_here(db);
}

void CheckpointWorker::cancel() {
  std::unique_lock lock(mutex_);
  pending_.clear();
  ++cancels_;
  if (running_) sqlite3_interrupt(running_);
  idle_.wait(lock, [&] { return !busy_; });
}

void CheckpointWorker::stop() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    thread = std::move(thread_);
  }
  cancel();
  wake_.notify_all();
  if (thread.joinable()) thread.join();
}

std::uint64_t CheckpointWorker::completed() const {
  std::lock_guard lock(mutex_);
  return completed_;
}

void CheckpointWorker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopped_ || !pending_.empty(); });
    if (stopped_) return;
    const std::string path = std::move(pending_.front());
    pending_.pop_front();
    const std::uint64_t epoch = cancels_;
    busy_ = true;
    lock.unlock();

    sqlite3* connection = nullptr;
    bool opened = sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                  nullptr) == SQLITE_OK;
    // A connection that has read nothing has not opened the WAL, and its checkpoint would copy nothing.
    opened =
        opened && sqlite3_exec(connection, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK;
    lock.lock();
    // A cancel while the file was being opened: the connection closes unused.
    const bool go = opened && epoch == cancels_ && !stopped_;
    if (go) running_ = connection;
    lock.unlock();
    const bool done = go && sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                                      nullptr) == SQLITE_OK;
    lock.lock();
    running_ = nullptr;  // from here on a cancel no longer interrupts the connection
    lock.unlock();
    sqlite3_close(connection);
    lock.lock();
    if (done && epoch == cancels_) ++completed_;
    busy_ = false;
    idle_.notify_all();
  }
}

}  // namespace trevanto::sqlite

// The checkpoint worker: it copies WALs into their files beside the caller, and after a cancel or a stop
// none of its connections is open on the file.
#include "sqlite/background_checkpoint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/open_files.h"
#include "support/temp_dir.h"

namespace trevanto::sqlite {
namespace {

namespace fs = std::filesystem;

void exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  const std::string text = message ? message : "";
  sqlite3_free(message);
  ASSERT_EQ(rc, SQLITE_OK) << text << " in: " << sql;
}

// A WAL database whose pages stay in the WAL until a checkpoint copies them.
class WalFile {
 public:
  explicit WalFile(const fs::path& path) : path_(path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    exec(db_,
         "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE IF NOT EXISTS t (x BLOB)");
  }
  ~WalFile() { close(); }
  void close() {
    sqlite3_close(db_);
    db_ = nullptr;
  }
  WalFile(const WalFile&) = delete;
  WalFile& operator=(const WalFile&) = delete;

  // About `megabytes` MB of new rows, committed into the WAL.
  void add(int megabytes) {
    exec(db_, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(megabytes * 256) + ") INSERT INTO t SELECT randomblob(4000) FROM n");
  }
  std::uintmax_t file_size() const { return fs::file_size(path_); }
  // A checkpoint that must wait for no other connection: busy when another one holds the file.
  bool truncate_is_busy() {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &stmt, nullptr), SQLITE_OK);
    const bool busy = sqlite3_step(stmt) != SQLITE_ROW || sqlite3_column_int(stmt, 0) != 0;
    sqlite3_finalize(stmt);
    return busy;
  }
  sqlite3* get() const { return db_; }

 private:
  fs::path path_;
  sqlite3* db_ = nullptr;
};

// Polls until `done` holds; the limit only guards against a hang.
template <typename Done>
bool wait_until(Done done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(CheckpointWorker, CopiesTheWalIntoTheFileWithoutTheCaller) {
  testing::TempDir dir;
  WalFile wal(dir.path() / "a.db");
  wal.add(8);
  const auto before = wal.file_size();
  CheckpointWorker worker;
  worker.checkpoint(wal.get());
  worker.checkpoint(wal.get());  // already queued or running: at most one more
  ASSERT_TRUE(wait_until([&] { return worker.completed() >= 1; }));
  EXPECT_GE(wal.file_size(), before + 8u * 1000 * 1000);
}

// Cancelled at once or while it copies: afterwards no connection of the worker holds the file, so a
// checkpoint that needs the file to itself is not busy, and once the caller's connection closes no
// descriptor of the process names the file.
TEST(CheckpointWorker, ACancelLeavesNoConnectionOnTheFile) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "a.db";
  CheckpointWorker worker;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    WalFile wal(path);
    wal.add(4);
    worker.checkpoint(wal.get());
    if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
    worker.cancel();
    EXPECT_FALSE(wal.truncate_is_busy());
    wal.close();
    EXPECT_EQ(testing::open_files_under(path.native()), std::vector<std::string>{});
  }
  // Checkpoints are taken again after a cancel.
  WalFile wal(path);
  wal.add(2);
  const auto done = worker.completed();
  worker.checkpoint(wal.get());
  EXPECT_TRUE(wait_until([&] { return worker.completed() > done; }));
}

TEST(CheckpointWorker, AfterAStopTheCallersConnectionCheckpoints) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "a.db";
  WalFile wal(path);
  CheckpointWorker worker;
  wal.add(4);
  worker.checkpoint(wal.get());
  worker.stop();
  worker.stop();  // a second stop (the destructor's) is harmless
  wal.add(4);
  const auto before = wal.file_size();
  worker.checkpoint(wal.get());
  EXPECT_GE(wal.file_size(), before + 4u * 1000 * 1000) << "done before the call returns";
  wal.close();
  EXPECT_EQ(testing::open_files_under(path.native()), std::vector<std::string>{});
}

TEST(CheckpointWorker, ADatabaseWithoutAFileIsLeftAlone) {
  sqlite3* memory = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &memory), SQLITE_OK);
  CheckpointWorker worker;
  worker.checkpoint(memory);
  worker.checkpoint(nullptr);
  worker.stop();
  EXPECT_EQ(worker.completed(), 0u);
  sqlite3_close(memory);
}

}  // namespace
}  // namespace trevanto::sqlite

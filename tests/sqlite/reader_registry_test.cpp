// The registry of reads that run beside their owner: cancel() interrupts a running query and returns only
// once every read it cancelled has ended.
#include "sqlite/reader_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace trevanto::sqlite {
namespace {

struct Memory {
  Memory() { EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK); }
  ~Memory() { sqlite3_close(db); }
  sqlite3* db = nullptr;
};

// A query that runs until it is interrupted.
int endless_query(sqlite3* db) {
  return sqlite3_exec(db,
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT max(i) FROM n",
                      nullptr, nullptr, nullptr);
}

TEST(ReaderRegistry, CancelInterruptsARunningReadAndWaitsForItsEnd) {
  auto registry = std::make_shared<ReaderRegistry>();
  Memory memory;
  std::atomic<bool> running{false};
  sqlite3_progress_handler(
      memory.db, 1000,
      [](void* flag) {
        static_cast<std::atomic<bool>*>(flag)->store(true);
        return 0;
      },
      &running);
  std::atomic<bool> ended{false};
  std::atomic<int> rc{SQLITE_OK};
  std::atomic<bool> was_cancelled{false};
  std::thread reader([&] {
    auto reading = registry->enter({memory.db});
    rc = endless_query(memory.db);
    reading.leave_connections();
    was_cancelled = reading.cancelled();
    ended = true;
  });
  while (!running) std::this_thread::yield();  // the query is stepping
  EXPECT_EQ(registry->running(), 1u);
  registry->cancel();
  EXPECT_TRUE(ended);
  EXPECT_EQ(registry->running(), 0u);
  reader.join();
  EXPECT_TRUE(was_cancelled);
  EXPECT_EQ(rc, SQLITE_INTERRUPT);
}

TEST(ReaderRegistry, ReadsEnteredAfterACancelRunAsUsual) {
  auto registry = std::make_shared<ReaderRegistry>();
  registry->cancel();  // nothing registered: returns at once
  Memory memory;
  auto reading = registry->enter({memory.db});
  EXPECT_FALSE(reading.cancelled());
  EXPECT_EQ(sqlite3_exec(memory.db, "SELECT 1", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(registry->cancelled(), 0u);
  reading = {};
  EXPECT_EQ(registry->running(), 0u);
}

// A registration outlives the registry's other owners: it keeps the registry.
TEST(ReaderRegistry, ARegistrationKeepsItsRegistry) {
  auto registry = std::make_shared<ReaderRegistry>();
  std::weak_ptr<ReaderRegistry> weak = registry;
  Memory memory;
  auto reading = registry->enter({memory.db});
  registry.reset();
  EXPECT_FALSE(weak.expired());
  ReaderRegistry::Registration moved = std::move(reading);
  reading = {};
  EXPECT_FALSE(weak.expired());
  moved = {};
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace trevanto::sqlite

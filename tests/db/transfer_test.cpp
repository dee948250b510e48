// The transfer worker in process: the progress label, and the run without progress events.
#include "db/transfer.h"

#include <gtest/gtest.h>

#include <mutex>

#include "db/cache_db_harness.h"
#include "db/cache_seed.h"

namespace trevanto::db {
namespace {

TEST(TransferLabel, NameOrTargetFileStemOrDefault) {
  struct Case {
    std::optional<std::string> path, name;
    std::string label;
  };
  const Case cases[] = {
      {"/x/ziel.db", "  Neu.db ", "  Neu.db "},  // a new name as given
      {"/x/ziel.db", "   ", "ziel"},
      {"/x/archiv.tar.db", std::nullopt, "archiv.tar"},
      {"/x/.versteckt", std::nullopt, ".versteckt"},
      {"  /x/ohne  ", std::nullopt, "ohne"},
      {"/x/", std::nullopt, "Datenbank"},
      {" ", std::nullopt, "Datenbank"},
      {std::nullopt, std::nullopt, "Datenbank"},
  };
  for (const Case& c : cases) {
    TransferCachesRequest request{"copy", {"GC1"}, c.path, c.name, "skip"};
    EXPECT_EQ(transfer_label(request), c.label)
        << c.path.value_or("null") << " / " << c.name.value_or("null");
  }
}

TEST(TransferWorker, WithoutProgressSendsNoEvents) {
  testing::CacheDbHarness h;
  h.exec(testing::seed::kSeed);
  h.app.clear_events();
  TransferCachesRequest request{"move", {"GC1", "GC2"}, std::nullopt, std::string("Ziel"), "newer"};
  TransferCachesResult result;
  {
    std::lock_guard lock(h.state().mutex);
    result = transfer_caches_without_progress(h.state().record, request);
  }
  EXPECT_EQ(result.copied, 2u);
  EXPECT_EQ(result.deleted_from_source, 2u);
  EXPECT_EQ(result.waypoints_transferred, 2u);
  EXPECT_EQ(result.logs_transferred, 5u);
  EXPECT_TRUE(h.app.events().empty());
  EXPECT_EQ(count_rows(h.db(), "caches"), 0u);
  EXPECT_EQ(h.state().record.config.recent_dbs,
            (std::vector<std::string>{h.db_path, (h.dir.path() / "databases" / "Ziel.db").string()}));
}

}  // namespace
}  // namespace trevanto::db

#include "support/export_bench_db.h"

#include <cstdlib>
#include <memory>

#include "app/app_state.h"
#include "db/schema.h"
#include "sqlite/sqlite.h"

namespace trevanto::bench {

ExportBenchDb open_export_bench_db(app::HeadlessApp& handle, const std::string& subdir) {
  ExportBenchDb db;
  const char* count = std::getenv("TREVANTO_BENCH_CACHES");
  db.spec.caches = count && *count ? std::strtoull(count, nullptr, 10) : 100000;
  db.spec.attributes_per_cache = 6;
  db.spec.logs_per_cache = 5;
  db.spec.waypoints_per_cache = 1;
  const std::filesystem::path db_path = cached_cache_db(db.spec);

  auto state = std::make_shared<app::AppState>();
  state->record.active_db_path = db_path.string();
  state->record.connection = db::open_connection(db_path);
  db::init_schema(state->record.connection->get());
  {
    sqlite::Statement select(state->record.connection->get(), "SELECT gc_code FROM caches ORDER BY id");
    while (select.step()) db.codes.push_back(select.column_text(0));
  }
  handle.states().manage(state);

  const char* tmp = std::getenv("TMPDIR");
  db.dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "trevanto-bench" / subdir;
  std::filesystem::create_directories(db.dir);
  return db;
}

}  // namespace trevanto::bench

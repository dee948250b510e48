#include "support/export_bench_db.h"

#include <fmt/format.h>
#include <sched.h>

#include <chrono>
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

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

std::optional<double> pigz_seconds(const std::filesystem::path& file) {
  if (std::system("command -v pigz >/dev/null 2>&1") != 0) {
    fmt::print("  pigz is not installed: no peer figure for the archives\n");
    return std::nullopt;
  }
  const std::filesystem::path out = file.string() + ".gz";
  const int cores = usable_cores();
  const auto start = std::chrono::steady_clock::now();
  const int rc =
      std::system(fmt::format("pigz -6 -p {} -c '{}' > '{}'", cores, file.string(), out.string()).c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (rc != 0) {
    fmt::print("  pigz failed (status {})\n", rc);
    return std::nullopt;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(out, ec);
  fmt::print("  {:<34} {:8.2f} s   {:37.1f} MB file\n", fmt::format("pigz -6 -p {} of the GPX", cores), s,
             ec ? 0.0 : static_cast<double>(size) / 1e6);
  return s;
}

}  // namespace trevanto::bench

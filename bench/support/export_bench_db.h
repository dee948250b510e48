// The generated cache database the export benchmarks run on, opened as the active database of a
// headless application, with its codes in id order and a scratch folder for the written files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/headless_app.h"
#include "support/cache_db_generator.h"

namespace trevanto::bench {

struct ExportBenchDb {
  GeneratedDbSpec spec;
  std::vector<std::string> codes;
  std::filesystem::path dir;
};

// TREVANTO_BENCH_CACHES sets the cache count (default 100,000); `subdir` names the scratch folder.
ExportBenchDb open_export_bench_db(app::HeadlessApp& handle, const std::string& subdir);

// The cores this process may run on (taskset's), which the archives' threads use.
int usable_cores();

// pigz at the archives' level on those cores compressing `file` (into FILE.gz), printed; its time, or
// nothing (with a line saying why) without pigz.
std::optional<double> pigz_seconds(const std::filesystem::path& file);

}  // namespace trevanto::bench

// The GPX export of 100,000 caches (6 attributes, 5 logs, about 1.9 KB of descriptions and 1 waypoint each)
// end to end: loading (the time the AppState lock is held), building, writing, the ZIP variant, peak
// memory, beside bare zlib level-6 deflate of the same text and GPSBabel reading our file.
// TREVANTO_BENCH_CACHES sets another number of caches.
#include <fmt/format.h>
#include <malloc.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/headless_app.h"
#include "db/full_caches.h"
#include "exports/gpx_export.h"
#include "exports/gpx_writer.h"
#include "support/export_bench_db.h"
#include "util/atomic_file.h"

namespace {

using namespace trevanto;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// Raw deflate at level 6 of `data` into a scratch buffer; returns the compressed size.
std::uint64_t deflate_level6(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  std::size_t left = data.size();
  int flush = Z_NO_FLUSH;
  do {
    const uInt chunk = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    z.avail_in = chunk;
    left -= chunk;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  const std::uint64_t size = z.total_out;
  deflateEnd(&z);
  return size;
}

}  // namespace

int main() {
  app::HeadlessApp handle;
  const bench::ExportBenchDb db = bench::open_export_bench_db(handle, "export");
  const std::vector<std::string>& codes = db.codes;
  const bench::GeneratedDbSpec& spec = db.spec;
  const fs::path& dir = db.dir;
  fmt::print("GPX export of {} caches ({} attributes, {} logs, {} waypoint each)\n", codes.size(),
             spec.attributes_per_cache, spec.logs_per_cache, spec.waypoints_per_cache);

  // End to end, as the command runs it (first, while the process holds no freed memory yet).
  bench::reset_peak_rss();
  auto start = Clock::now();
  exports::write_gpx_export(handle, dir / "plain.gpx", codes, {});
  const double plain_s = seconds_since(start);
  const std::uint64_t plain_rss = bench::peak_rss_bytes();
  malloc_trim(0);
  bench::reset_peak_rss();
  start = Clock::now();
  exports::write_gpx_export(handle, dir / "zipped.zip", codes, {std::nullopt, std::nullopt, true});
  const double zip_s = seconds_since(start);
  const std::uint64_t zip_rss = bench::peak_rss_bytes();
  fmt::print("  export_gpx plain, end to end          {:8.2f} s   peak RSS {:7.0f} MB\n", plain_s,
             mb(plain_rss));
  fmt::print("  export_gpx zipped, end to end         {:8.2f} s   peak RSS {:7.0f} MB\n", zip_s, mb(zip_rss));

  malloc_trim(0);

  // Phases one by one.
  bench::reset_peak_rss();
  start = Clock::now();
  db::ProgressReporter reporter(handle, db::kProgressExport);
  auto caches = db::load_full_caches(handle, codes, reporter, "GPX");
  const double load_s = seconds_since(start);
  const std::uint64_t load_rss = bench::peak_rss_bytes();
  start = Clock::now();
  auto doc = exports::build_gpx_document(caches, true);
  const double build_s = seconds_since(start);
  start = Clock::now();
  const fs::path phase_file = dir / "phases.gpx";
  util::replace_file(phase_file, doc.text);
  const double write_s = seconds_since(start);
  start = Clock::now();
  const std::uint64_t deflated = deflate_level6(doc.text);
  const double zlib_s = seconds_since(start);
  const std::uint64_t text_bytes = doc.text.size();
  fmt::print("  load_full_caches (AppState lock held) {:8.2f} s   peak RSS {:7.0f} MB\n", load_s,
             mb(load_rss));
  fmt::print("  build document                        {:8.2f} s   {:.0f} MB of GPX\n", build_s,
             mb(text_bytes));
  fmt::print("  write file (flushed, renamed)         {:8.2f} s\n", write_s);
  fmt::print("  bare zlib deflate level 6             {:8.2f} s   {:.0f} MB compressed\n", zlib_s,
             mb(deflated));
  if (const auto pigz_s = bench::pigz_seconds(phase_file))
    fmt::print("  export_gpx zipped on {} cores: {:.2f}x of pigz (goal 1.3x); load {}\n",
               bench::usable_cores(), zip_s / *pigz_s, bench::load_average());

  start = Clock::now();
  const int rc = std::system(
      fmt::format("gpsbabel -i gpx -f '{}' -o gpx -F /dev/null >/dev/null 2>&1", (dir / "plain.gpx").string())
          .c_str());
  const double babel_s = seconds_since(start);
  if (rc == 0)
    fmt::print("  gpsbabel -i gpx -f OUT -o gpx         {:8.2f} s\n", babel_s);
  else
    fmt::print("  gpsbabel could not read the file (status {})\n", rc);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

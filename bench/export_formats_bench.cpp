// The exports beside GPX of 100,000 caches (6 attributes, 5 logs, about 1.9 KB of descriptions and 1
// waypoint each), end to end with peak memory: GGZ beside our GPX ZIP of the same caches, and KML, KMZ,
// GeoJSON, Garmin POI CSV and the HTML tour each beside GPSBabel converting our GPX export into that
// format. TREVANTO_BENCH_CACHES sets another number of caches.
#include <fmt/format.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/headless_app.h"
#include "db/full_caches.h"
#include "exports/garmin_poi_export.h"
#include "exports/geojson_export.h"
#include "exports/ggz_export.h"
#include "exports/gpx_export.h"
#include "exports/html_tour_export.h"
#include "exports/kml_export.h"
#include "support/export_bench_db.h"

namespace {

using namespace trevanto;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

std::uint64_t file_size_or_zero(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// Runs one export end to end and prints its time, peak memory and file size; answers the time.
double measure(const std::string& what, const fs::path& file, const std::function<void()>& run) {
  malloc_trim(0);
  bench::reset_peak_rss();
  const std::uint64_t before = bench::current_rss_bytes();
  const auto start = Clock::now();
  run();
  const double s = seconds_since(start);
  fmt::print("  {:<34} {:8.2f} s   peak RSS {:6.0f} MB   {:7.1f} MB file   (RSS before {:.0f} MB)\n", what, s,
             mb(bench::peak_rss_bytes()), mb(file_size_or_zero(file)), mb(before));
  return s;
}

// GPSBabel converting our GPX file into `format`.
void gpsbabel(const std::string& format, const fs::path& gpx, const fs::path& out) {
  const auto start = Clock::now();
  const int rc = std::system(
      fmt::format("gpsbabel -i gpx -f '{}' -o {} -F '{}' >/dev/null 2>&1", gpx.string(), format, out.string())
          .c_str());
  const double s = seconds_since(start);
  if (rc == 0)
    fmt::print("  {:<34} {:8.2f} s   {:37.1f} MB file\n", "gpsbabel -i gpx -o " + format, s,
               mb(file_size_or_zero(out)));
  else
    fmt::print("  gpsbabel -o {} failed (status {})\n", format, rc);
}

}  // namespace

int main() {
  app::HeadlessApp handle;
  const bench::ExportBenchDb db = bench::open_export_bench_db(handle, "export-formats");
  const std::vector<std::string>& codes = db.codes;
  const bench::GeneratedDbSpec& spec = db.spec;
  const fs::path& dir = db.dir;
  fmt::print("Exports of {} caches ({} attributes, {} logs, {} waypoint each), end to end\n", codes.size(),
             spec.attributes_per_cache, spec.logs_per_cache, spec.waypoints_per_cache);

  // GeoJSON first, in a process that has held no other export's records: its peak is its own.
  measure("export_geojson", dir / "caches.geojson",
          [&] { exports::write_geojson_export(handle, dir / "caches.geojson", codes); });
  {
    malloc_trim(0);
    bench::reset_peak_rss();
    const auto start = Clock::now();
    db::ProgressReporter reporter(handle, db::kProgressExport);
    auto caches = db::load_full_caches(handle, codes, reporter, "bench");
    fmt::print("  {:<34} {:8.2f} s   peak RSS {:6.0f} MB\n", "load_full_caches (AppState lock)",
               seconds_since(start), mb(bench::peak_rss_bytes()));
  }
  {
    malloc_trim(0);
    bench::reset_peak_rss();
    const auto start = Clock::now();
    db::ProgressReporter reporter(handle, db::kProgressExport);
    auto caches = db::load_full_caches(handle, codes, reporter, "bench", exports::kWithoutLongTexts);
    fmt::print("  {:<34} {:8.2f} s   peak RSS {:6.0f} MB   (KML, GeoJSON, POI, tour)\n",
               "  without log texts, long descr.", seconds_since(start), mb(bench::peak_rss_bytes()));
  }

  const fs::path gpx = dir / "caches.gpx";
  measure("export_gpx plain", gpx, [&] { exports::write_gpx_export(handle, gpx, codes, {}); });
  const double gpx_zip = measure("export_gpx zipped", dir / "caches.zip", [&] {
    exports::write_gpx_export(handle, dir / "caches.zip", codes, {std::nullopt, std::nullopt, true});
  });
  const std::optional<double> pigz_s = bench::pigz_seconds(gpx);
  const double ggz = measure("export_ggz", dir / "caches.ggz",
                             [&] { exports::write_ggz_export(handle, dir / "caches.ggz", codes); });

  measure("export_kml (plain)", dir / "caches.kml",
          [&] { exports::write_kml_export(handle, dir / "caches.kml", codes, "Bench", "de"); });
  const double kmz = measure("export_kml (KMZ)", dir / "caches.kmz", [&] {
    exports::write_kml_export(handle, dir / "caches.kmz", codes, "Bench", "de");
  });
  gpsbabel("kml", gpx, dir / "babel.kml");
  fmt::print("  archives on {} cores: GGZ {:.2f}x and KMZ {:.2f}x of GPX ZIP (goal 1.2x)",
             bench::usable_cores(), ggz / gpx_zip, kmz / gpx_zip);
  if (pigz_s) fmt::print(", GPX ZIP {:.2f}x of pigz (goal 1.3x)", gpx_zip / *pigz_s);
  fmt::print("; load {}\n", bench::load_average());

  gpsbabel("geojson", gpx, dir / "babel.geojson");  // the GeoJSON export's peer, after the GPX it reads

  measure("export_garmin_poi_csv", dir / "caches.csv",
          [&] { exports::write_garmin_poi_csv(handle, dir / "caches.csv", codes); });
  gpsbabel("garmin_poi", gpx, dir / "babel.csv");

  measure("export_html_tour", dir / "caches.html",
          [&] { exports::write_html_tour(handle, dir / "caches.html", codes, "Bench", "de"); });
  gpsbabel("html", gpx, dir / "babel.html");

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

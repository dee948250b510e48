#include "support/cache_db_generator.h"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string_view>

#include "db/schema.h"
#include "sqlite/sqlite.h"

namespace trevanto::bench {

namespace {

constexpr const char* kTypes[] = {"Traditional Cache", "Multi-cache", "Unknown Cache",
                                  "Letterbox Hybrid",  "Earthcache",  "Wherigo Cache"};
constexpr const char* kContainers[] = {"Micro", "Small", "Regular", "Large", "Other", "Virtual"};
constexpr const char* kLogTypes[] = {"Found it",          "Found it",         "Found it",
                                     "Found it",          "Didn't find it",   "Write note",
                                     "Owner Maintenance", "Needs Maintenance"};
constexpr const char* kWords[] = {"Danke",    "für",     "den",     "schönen", "Cache", "TFTC",
                                  "gefunden", "nach",    "langer",  "Suche",   "im",    "Wald",
                                  "Dose",     "trocken", "Logbuch", "voll"};

std::string words(std::mt19937& rng, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out.push_back(' ');
    out += kWords[rng() % std::size(kWords)];
  }
  return out;
}

std::string code_for(std::uint64_t i) { return fmt::format("GC{:X}", 0x10000 + i); }

}  // namespace

void generate_cache_db(const std::filesystem::path& path, const GeneratedDbSpec& spec) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix, ec);
  auto connection = db::open_connection(path);
  sqlite3* conn = connection.get();
  db::init_schema(conn);
  sqlite::execute_script(conn, "PRAGMA synchronous = OFF");
  std::mt19937 rng(42);
  sqlite::Transaction tx(conn);
  sqlite::Statement cache(
      conn,
      "INSERT INTO caches (gc_code, cache_id, name, cache_type, container, difficulty, terrain, "
      "favorite_points, lat, lon, placed_by, owner, owner_id, placed_date, country, state, "
      "available, archived, found, found_date, short_description, long_description, "
      "encoded_hints, url, gpx_desc, sym) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
      "?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26)");
  sqlite::Statement attribute(
      conn, "INSERT INTO cache_attributes (gc_code, attribute_id, inc, name) VALUES (?1, ?2, ?3, ?4)");
  sqlite::Statement log(
      conn,
      "INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, finder_id, text, encoded) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0)");
  sqlite::Statement waypoint(
      conn,
      "INSERT INTO waypoints (code, parent_gc_code, prefix, name, waypoint_type, lat, lon, comment) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  std::uint64_t log_no = 0;
  for (std::uint64_t i = 0; i < spec.caches; ++i) {
    std::string code = code_for(i);
    double lat = 47.0 + (rng() % 100000) / 20000.0;
    double lon = 7.0 + (rng() % 100000) / 10000.0;
    std::string owner = fmt::format("Owner{}", rng() % 5000);
    bool found = rng() % 3 == 0;
    cache.reset();
    cache.bind(1, code)
        .bind(2, std::to_string(1000000 + i))
        .bind(3, fmt::format("{} {} #{}", words(rng, 2), words(rng, 1), i))
        .bind(4, kTypes[rng() % std::size(kTypes)])
        .bind(5, kContainers[rng() % std::size(kContainers)])
        .bind(6, 1.0 + (rng() % 9) * 0.5)
        .bind(7, 1.0 + (rng() % 9) * 0.5)
        .bind(8, static_cast<std::int64_t>(rng() % 300))
        .bind(9, lat)
        .bind(10, lon)
        .bind(11, owner)
        .bind(12, owner)
        .bind(13, std::to_string(rng() % 900000))
        .bind(14, fmt::format("20{:02}-{:02}-{:02}", 5 + rng() % 19, 1 + rng() % 12, 1 + rng() % 28))
        .bind(15, "Germany")
        .bind(16, "Bayern")
        .bind(17, rng() % 20 != 0)
        .bind(18, rng() % 50 == 0)
        .bind(19, found);
    if (found)
      cache.bind(20, fmt::format("2024-{:02}-{:02}", 1 + rng() % 12, 1 + rng() % 28));
    else
      cache.bind_null(20);
    cache.bind(21, words(rng, 30))
        .bind(22, words(rng, 300))
        .bind(23, words(rng, 6))
        .bind(24, "https://coord.info/" + code)
        .bind(25, fmt::format("{} by {}", code, owner))
        .bind(26, "Geocache");
    cache.run();
    for (int a = 0; a < spec.attributes_per_cache; ++a) {
      attribute.reset();
      attribute.bind(1, code)
          .bind(2, a * 7 + 1)
          .bind(3, (rng() % 4) != 0)
          .bind(4, fmt::format("Attribute {}", a));
      attribute.run();
    }
    for (int l = 0; l < spec.logs_per_cache; ++l) {
      attribute.reset();
      log.reset();
      std::string finder = fmt::format("Cacher{}", rng() % 20000);
      log.bind(1, std::to_string(++log_no))
          .bind(2, code)
          .bind(3, fmt::format("20{:02}-{:02}-{:02}T{:02}:00:00Z", 10 + rng() % 15, 1 + rng() % 12,
                               1 + rng() % 28, rng() % 24))
          .bind(4, kLogTypes[rng() % std::size(kLogTypes)])
          .bind(5, finder)
          .bind(6, std::to_string(rng() % 900000))
          .bind(7, words(rng, 25 + rng() % 40));
      log.run();
    }
    for (int w = 0; w < spec.waypoints_per_cache; ++w) {
      waypoint.reset();
      waypoint.bind(1, fmt::format("P{}{}", w, code.substr(2)))
          .bind(2, code)
          .bind(3, fmt::format("P{}", w))
          .bind(4, "Parking")
          .bind(5, "Parking Area")
          .bind(6, lat + 0.001)
          .bind(7, lon + 0.001)
          .bind(8, words(rng, 5));
      waypoint.run();
    }
  }
  tx.commit();
  sqlite::execute_script(conn, "PRAGMA wal_checkpoint(TRUNCATE)");
}

std::filesystem::path cached_cache_db(const GeneratedDbSpec& spec) {
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "trevanto-bench";
  std::filesystem::create_directories(dir);
  auto path = dir / fmt::format("caches-v1-{}-{}-{}-{}.db", spec.caches, spec.attributes_per_cache,
                                spec.logs_per_cache, spec.waypoints_per_cache);
  auto done = path.string() + ".complete";
  if (!std::filesystem::exists(done)) {
    generate_cache_db(path, spec);
    std::ofstream(done) << "ok\n";
  }
  return path;
}

namespace {

std::uint64_t status_kb(std::string_view field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + field.size(), nullptr, 10) * 1024;
  }
  return 0;
}

}  // namespace

std::uint64_t current_rss_bytes() { return status_kb("VmRSS:"); }
std::uint64_t peak_rss_bytes() { return status_kb("VmHWM:"); }

bool reset_peak_rss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}

std::string load_average() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return "?";
  return fmt::format("{:.2f} {:.2f} {:.2f}", load[0], load[1], load[2]);
}

}  // namespace trevanto::bench

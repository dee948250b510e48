#include "exports/ggz_export.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "exports/export_text.h"
#include "exports/gpx_writer.h"
#include "exports/zip_writer.h"
#include "util/error.h"

namespace trevanto::exports {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEol = "\r\n";
constexpr std::string_view kIndexEntry = "index/com/garmin/geocaches/v0/index.xml";
constexpr std::string_view kIndexTime = "2026-01-01T00:00:00Z";

std::string fixed(double value, int decimals) {
  std::string out;
  append_fixed(out, value, decimals);
  return out;
}

struct Bounds {
  double min_lat = std::numeric_limits<double>::infinity();
  double max_lat = -std::numeric_limits<double>::infinity();
  double min_lon = std::numeric_limits<double>::infinity();
  double max_lon = -std::numeric_limits<double>::infinity();

  void add(double lat, double lon) {
    if (!std::isnan(lat)) min_lat = std::min(min_lat, lat), max_lat = std::max(max_lat, lat);
    if (!std::isnan(lon)) min_lon = std::min(min_lon, lon), max_lon = std::max(max_lon, lon);
  }
};

struct Counts {
  std::uint64_t waypoints = 0;
  std::uint64_t logs = 0;
};

// Builds one data file of caches [first, first + count) and stores it in the archive; its CRC comes from
// the archive once it is written.
GgzFileEntry write_data_file(ZipWriter& zip, const std::vector<db::FullCacheRecord>& caches,
                             std::size_t first, std::size_t count, std::size_t number, Counts& counts) {
  GgzFileEntry file;
  file.name = fmt::format("caches_{:03}.gpx", number);
  Bounds bounds;
  std::uint64_t weight = 0;
  for (std::size_t i = first; i < first + count; ++i) {
    bounds.add(caches[i].cache.lat, caches[i].cache.lon);
    for (const auto& w : caches[i].waypoints) bounds.add(w.lat, w.lon);
    weight += ggz_cache_weight(caches[i]);
  }
  std::string text;
  text.reserve(weight + 1024);
  write_gpx_header(text, "Trevanto GGZ " + file.name, bounds.min_lat, bounds.max_lat, bounds.min_lon,
                   bounds.max_lon);
  file.caches.reserve(count);
  for (std::size_t i = first; i < first + count; ++i) {
    const db::CacheRecord& c = caches[i].cache;
    GgzCacheEntry entry;
    entry.file_pos = text.size();
    counts.logs += write_gpx_cache(text, caches[i]);
    entry.file_len = text.size() - entry.file_pos;
    entry.code = c.gc_code;
    entry.name = c.name;
    entry.cache_type = c.cache_type;
    entry.container = c.container;
    entry.lat = c.lat;
    entry.lon = c.lon;
    entry.difficulty = c.difficulty.value_or(1.0);
    entry.terrain = c.terrain.value_or(1.0);
    entry.found = c.found;
    file.caches.push_back(std::move(entry));
  }
  for (std::size_t i = first; i < first + count; ++i) {
    for (const auto& w : caches[i].waypoints) {
      write_gpx_waypoint(text, w);
      ++counts.waypoints;
    }
  }
  write_gpx_footer(text);

  const std::string entry_name = "data/" + file.name;
  std::string error;
  if (!zip.open_entry(entry_name, error)) fail("GGZ-Eintrag '{}' fehlgeschlagen: {}", entry_name, error);
  if (!zip.write(text, error) || !zip.close_entry(error))
    fail("Schreiben von '{}' fehlgeschlagen: {}", entry_name, error);
  return file;
}

}  // namespace

std::uint64_t ggz_cache_weight(const db::FullCacheRecord& full) {
  const db::CacheRecord& c = full.cache;
  return 2048 + (c.short_description ? c.short_description->size() : 0) +
         (c.long_description ? c.long_description->size() : 0) + 400 * full.logs.size();
}

std::size_t ggz_run_length(const std::vector<db::FullCacheRecord>& caches, std::size_t first) {
  if (first >= caches.size()) return 0;
  std::uint64_t total = ggz_cache_weight(caches[first]);
  std::size_t count = 1;
  while (first + count < caches.size() && total < kGgzMaxFileWeight && count < kGgzMaxCachesPerFile) {
    total += ggz_cache_weight(caches[first + count]);
    ++count;
  }
  return count;
}

std::string build_ggz_index(const std::vector<GgzFileEntry>& files) {
  std::size_t cache_count = 0;
  for (const auto& f : files) cache_count += f.caches.size();
  std::string out;
  out.reserve(320 * cache_count + 512);
  out.append("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  out.append(kEol);
  out.append("<ggz xmlns=\"http://www.garmin.com/xmlschemas/GgzIndex/v1\">");
  out.append(kEol);
  append_element_line(out, "  ", "time", kIndexTime);
  for (const auto& f : files) {
    out.append("  <file>");
    out.append(kEol);
    append_element_line(out, "    ", "name", f.name);
    append_element_line(out, "    ", "crc", fmt::format("{:08X}", f.crc));
    append_element_line(out, "    ", "time", kIndexTime);
    for (const auto& g : f.caches) {
      out.append("    <gch>");
      out.append(kEol);
      append_element_line(out, "      ", "code", g.code);
      append_element_line(out, "      ", "name", g.name);
      append_element_line(out, "      ", "type", g.cache_type);
      append_element_line(out, "      ", "lat", fixed(g.lat, 6));
      append_element_line(out, "      ", "lon", fixed(g.lon, 6));
      append_element_line(out, "      ", "file_pos", std::to_string(g.file_pos));
      append_element_line(out, "      ", "file_len", std::to_string(g.file_len));
      out.append("      <ratings>");
      out.append(kEol);
      append_element_line(out, "        ", "awesomeness", "3.0");
      append_element_line(out, "        ", "difficulty", fixed(g.difficulty, 1));
      append_element_line(out, "        ", "terrain", fixed(g.terrain, 1));
      append_element_line(out, "        ", "container", g.container);
      out.append("      </ratings>");
      out.append(kEol);
      if (g.found) append_element_line(out, "      ", "found", "true");
      out.append("    </gch>");
      out.append(kEol);
    }
    out.append("  </file>");
    out.append(kEol);
  }
  out.append("</ggz>");
  out.append(kEol);
  return out;
}

ExportResult write_ggz_export(app::AppHandle& app, const fs::path& target,
                              const std::vector<std::string>& gc_codes) {
  ExportRun run(app, gc_codes, "Garmin GGZ");
  const fs::path path = add_default_extension(target, "ggz");
  run.report_writing();
  create_parent_folders(path);

  std::string error;
  auto zip = ZipWriter::create(path, {}, error);
  if (!zip) fail("GGZ-Datei '{}' konnte nicht erstellt werden: {}", path_text(path), error);
  const auto& caches = run.caches();
  Counts counts;
  std::vector<GgzFileEntry> files;
  for (std::size_t first = 0, number = 1; first < caches.size(); ++number) {
    const std::size_t count = ggz_run_length(caches, first);
    files.push_back(write_data_file(*zip, caches, first, count, number, counts));
    first += count;
  }
  const auto crcs = zip->entry_crcs(error);
  if (!crcs) fail("GGZ-Index konnte nicht geschrieben werden: {}", error);
  for (std::size_t i = 0; i < files.size(); ++i) files[i].crc = (*crcs)[i];
  const std::string index = build_ggz_index(files);
  if (!zip->open_entry(kIndexEntry, error)) fail("GGZ-Index konnte nicht angelegt werden: {}", error);
  if (!zip->write(index, error) || !zip->close_entry(error))
    fail("GGZ-Index konnte nicht geschrieben werden: {}", error);
  if (!zip->finish(error)) fail("GGZ-Archiv konnte nicht abgeschlossen werden: {}", error);
  return {.path = path,
          .caches_exported = caches.size(),
          .waypoints_exported = counts.waypoints,
          .logs_exported = counts.logs};
}

void register_ggz_export_command(app::Dispatcher& dispatcher) {
  add_export_command(dispatcher, "export_ggz_file", [](app::Call& call) -> app::Answer {
    const fs::path path = export_target(call, "ggz");
    const auto gc_codes = app::arg_text_list(call, "gcCodes");
    return app::RawJson{serialize_export_result(write_ggz_export(*call.app, path, gc_codes))};
  });
}

}  // namespace trevanto::exports

#include "exports/geojson_export.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "exports/export_text.h"
#include "util/json_writer.h"

namespace trevanto::exports {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The text is appended straight to a string in the form of a JSON library's pretty dump (two blanks,
// members in byte order of their keys, numbers as that library prints them). Strings that are not valid
// UTF-8 go through the library itself, which replaces the bad bytes.
class GeoJsonText {
 public:
  explicit GeoJsonText(std::string& out) : out_(out) {}

  void begin_feature(bool first) { out_.append(first ? "\n    {" : ",\n    {"); }
  void end_feature() { out_.append("\n      \"type\": \"Feature\"\n    }"); }

  void geometry(double lon, double lat) {
    if (!std::isfinite(lon) || !std::isfinite(lat)) {
      out_.append("\n      \"geometry\": null,");
      return;
    }
    out_.append("\n      \"geometry\": {\n        \"coordinates\": [\n          ");
    number(lon);
    out_.append(",\n          ");
    number(lat);
    out_.append("\n        ],\n        \"type\": \"Point\"\n      },");
  }

  void begin_properties() { out_.append("\n      \"properties\": {"); }
  void end_properties() { out_.append("\n      },"); }

  // One member of the properties; `first` leaves out the comma.
  GeoJsonText& key(std::string_view name, bool first = false) {
    out_.append(first ? "\n        \"" : ",\n        \"");
    out_.append(name);
    out_.append("\": ");
    return *this;
  }

  void text(const char* value) { text(std::string_view(value)); }
  void text(const std::string& value) { text(std::string_view(value)); }
  void text(std::string_view value) {
    if (jsonw::valid_utf8(value)) {
      jsonw::append_string(out_, value);
    } else {
      out_.append(json(std::string(value)).dump(-1, ' ', false, json::error_handler_t::replace));
    }
  }
  void text(const std::optional<std::string>& value) {
    if (value)
      text(*value);
    else
      out_.append("null");
  }
  void number(double value) {
    char buf[64];
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, end);
  }
  void number(const std::optional<double>& value) {
    if (value && std::isfinite(*value))
      number(*value);
    else
      out_.append("null");
  }
  void integer(std::int64_t value) { jsonw::append_int(out_, value); }
  void count(std::uint64_t value) { jsonw::append_uint(out_, value); }
  void flag(bool value) { jsonw::append_bool(out_, value); }

 private:
  std::string& out_;
};

void cache_feature(GeoJsonText& w, const db::FullCacheRecord& full, bool first) {
  const db::CacheRecord& c = full.cache;
  w.begin_feature(first);
  w.geometry(c.lon, c.lat);
  w.begin_properties();
  w.key("archived", true).flag(c.archived);
  w.key("available").flag(c.available);
  w.key("cacheType").text(c.cache_type);
  w.key("container").text(c.container);
  w.key("country").text(c.country);
  w.key("difficulty").number(c.difficulty);
  w.key("elevation").number(c.elevation);
  w.key("favoritePoints");
  if (c.favorite_points)
    w.integer(*c.favorite_points);
  else
    w.text(std::nullopt);
  w.key("found").flag(c.found);
  w.key("foundDate").text(c.found_date);
  w.key("gcCode").text(c.gc_code);
  w.key("hasCorrectedCoords").flag(c.has_corrected_coords);
  w.key("kind").text("cache");
  w.key("logCount").count(full.logs.size());
  w.key("marker-color").text(cache_type_color(c.cache_type));
  w.key("name").text(c.name);
  w.key("owner").text(c.owner);
  w.key("personalNote").text(c.personal_note);
  w.key("placedBy").text(c.placed_by);
  w.key("placedDate").text(c.placed_date);
  w.key("state").text(c.state);
  w.key("terrain").number(c.terrain);
  w.key("url").text(listing_url(c));
  w.key("userData1").text(c.user_data_1);
  w.key("userData2").text(c.user_data_2);
  w.key("userData3").text(c.user_data_3);
  w.key("userData4").text(c.user_data_4);
  w.key("waypointCount").count(full.waypoints.size());
  w.end_properties();
  w.end_feature();
}

void waypoint_feature(GeoJsonText& w, const db::WaypointRecord& wp) {
  w.begin_feature(false);
  w.geometry(wp.lon, wp.lat);
  w.begin_properties();
  w.key("code", true).text(wp.code);
  w.key("comment").text(wp.comment);
  w.key("kind").text("waypoint");
  w.key("marker-color").text("#38bdf8");
  w.key("name").text(wp.name);
  w.key("parentGcCode").text(wp.parent_gc_code);
  w.key("waypointType").text(wp.waypoint_type);
  w.end_properties();
  w.end_feature();
}

constexpr std::string_view kEmptyCollection = "{\n  \"features\": [],\n  \"type\": \"FeatureCollection\"\n}";
constexpr std::string_view kCollectionHead = "{\n  \"features\": [";
constexpr std::string_view kCollectionTail = "\n  ],\n  \"type\": \"FeatureCollection\"\n}";

// Appends the features of `caches` (each cache, then its waypoints) to `out`, the collection's head
// before the very first; `started` tells whether it has been written, `after_each` runs after each
// cache's features.
template <typename AfterEach>
void append_features(std::string& out, const std::vector<db::FullCacheRecord>& caches, bool& started,
                     std::uint64_t& waypoints, AfterEach after_each) {
  GeoJsonText w(out);
  for (const auto& full : caches) {
    const bool first = !started;
    if (first) out.append(kCollectionHead);
    started = true;
    cache_feature(w, full, first);
    for (const auto& wp : full.waypoints) {
      waypoint_feature(w, wp);
      ++waypoints;
    }
    after_each();
  }
}

}  // namespace

GeoJsonDocument build_geojson_collection(const std::vector<db::FullCacheRecord>& caches) {
  GeoJsonDocument doc;
  std::string& out = doc.text;
  bool started = false;
  append_features(out, caches, started, doc.waypoints, [&] {
    if (out.capacity() - out.size() < 8192) out.reserve(out.capacity() + out.capacity() / 2 + 8192);
  });
  out.append(started ? kCollectionTail : kEmptyCollection);
  return doc;
}

ExportResult write_geojson_export(app::AppHandle& app, const fs::path& target,
                                  const std::vector<std::string>& gc_codes) {
  // Written as it is built, a slice of caches at a time: the whole list is never held at once.
  SlicedExportRun run(app, gc_codes, "GeoJSON", kWithoutLongTexts);
  const fs::path path = add_default_extension(target, "geojson");
  ExportFileStream file(path, "GeoJSON-Datei");
  bool started = false;
  std::uint64_t waypoints = 0;
  const std::uint64_t caches = run.run([&](std::vector<db::FullCacheRecord>& slice) {
    append_features(file.text(), slice, started, waypoints, [&] { file.write_if_full(); });
  });
  file.text().append(started ? kCollectionTail : kEmptyCollection);
  file.finish();
  return {.path = path, .caches_exported = caches, .waypoints_exported = waypoints};
}

void register_geojson_export_command(app::Dispatcher& dispatcher) {
  add_export_command(dispatcher, "export_geojson_file", [](app::Call& call) -> app::Answer {
    const fs::path path = export_target(call, "geojson");
    const auto gc_codes = app::arg_text_list(call, "gcCodes");
    return app::RawJson{serialize_export_result(write_geojson_export(*call.app, path, gc_codes))};
  });
}

}  // namespace trevanto::exports

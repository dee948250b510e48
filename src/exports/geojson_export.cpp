#include "exports/geojson_export.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "exports/export_text.h"

namespace trevanto::exports {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json text_or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json number_or_null(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? json(*value) : json(nullptr);
}

json point(double lon, double lat) {
  if (!std::isfinite(lon) || !std::isfinite(lat)) return nullptr;
  return {{"type", "Point"}, {"coordinates", json::array({lon, lat})}};
}

json feature(json geometry, json properties) {
  return {{"type", "Feature"}, {"geometry", std::move(geometry)}, {"properties", std::move(properties)}};
}

json cache_properties(const db::FullCacheRecord& full) {
  const db::CacheRecord& c = full.cache;
  json p = json::object();
  p["kind"] = "cache";
  p["gcCode"] = c.gc_code;
  p["name"] = c.name;
  p["cacheType"] = c.cache_type;
  p["container"] = c.container;
  p["difficulty"] = number_or_null(c.difficulty);
  p["terrain"] = number_or_null(c.terrain);
  p["favoritePoints"] = c.favorite_points ? json(*c.favorite_points) : json(nullptr);
  p["elevation"] = number_or_null(c.elevation);
  p["owner"] = text_or_null(c.owner);
  p["placedBy"] = text_or_null(c.placed_by);
  p["placedDate"] = text_or_null(c.placed_date);
  p["available"] = c.available;
  p["archived"] = c.archived;
  p["found"] = c.found;
  p["foundDate"] = text_or_null(c.found_date);
  p["hasCorrectedCoords"] = c.has_corrected_coords;
  p["country"] = text_or_null(c.country);
  p["state"] = text_or_null(c.state);
  p["url"] = listing_url(c);
  p["userData1"] = text_or_null(c.user_data_1);
  p["userData2"] = text_or_null(c.user_data_2);
  p["userData3"] = text_or_null(c.user_data_3);
  p["userData4"] = text_or_null(c.user_data_4);
  p["personalNote"] = text_or_null(c.personal_note);
  p["waypointCount"] = full.waypoints.size();
  p["logCount"] = full.logs.size();
  p["marker-color"] = cache_type_color(c.cache_type);
  return p;
}

json waypoint_properties(const db::WaypointRecord& w) {
  return {{"kind", "waypoint"},
          {"code", w.code},
          {"parentGcCode", w.parent_gc_code},
          {"name", w.name},
          {"waypointType", w.waypoint_type},
          {"comment", text_or_null(w.comment)},
          {"marker-color", "#38bdf8"}};
}

}  // namespace

GeoJsonDocument build_geojson_collection(const std::vector<db::FullCacheRecord>& caches) {
  GeoJsonDocument doc;
  json features = json::array();
  for (const auto& full : caches) {
    features.push_back(feature(point(full.cache.lon, full.cache.lat), cache_properties(full)));
    for (const auto& w : full.waypoints) {
      features.push_back(feature(point(w.lon, w.lat), waypoint_properties(w)));
      ++doc.waypoints;
    }
  }
  const json root = {{"type", "FeatureCollection"}, {"features", std::move(features)}};
  doc.text = root.dump(2, ' ', false, json::error_handler_t::replace);
  return doc;
}

ExportResult write_geojson_export(app::AppHandle& app, const fs::path& target,
                                  const std::vector<std::string>& gc_codes) {
  ExportRun run(app, gc_codes, "GeoJSON", kWithoutLongTexts);
  const fs::path path = add_default_extension(target, "geojson");
  run.report_writing();
  const GeoJsonDocument doc = build_geojson_collection(run.caches());
  write_export_file(path, doc.text, "GeoJSON-Datei");
  return {.path = path, .caches_exported = run.caches().size(), .waypoints_exported = doc.waypoints};
}

void register_geojson_export_command(app::Dispatcher& dispatcher) {
  add_export_command(dispatcher, "export_geojson_file", [](app::Call& call) -> app::Answer {
    const fs::path path = export_target(call, "geojson");
    const auto gc_codes = app::arg_text_list(call, "gcCodes");
    return app::RawJson{serialize_export_result(write_geojson_export(*call.app, path, gc_codes))};
  });
}

}  // namespace trevanto::exports

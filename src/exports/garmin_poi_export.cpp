#include "exports/garmin_poi_export.h"

#include "exports/export_text.h"
#include "util/utf8_text.h"

namespace trevanto::exports {

namespace fs = std::filesystem;

namespace {

// The trimmed text when it is present and not blank.
void append_line(std::string& out, double lon, double lat, std::string_view name, std::string_view comment) {
  append_fixed(out, lon, 6);
  out.push_back(',');
  append_fixed(out, lat, 6);
  out.append(",\"");
  out.append(name);
  out.append("\",\"");
  out.append(comment);
  out.append("\"\r\n");
}

std::string cache_comment(const db::CacheRecord& c) {
  std::string comment = util::iequals_ascii(c.cache_type, "multi-cache") ? "Multicache" : c.cache_type;
  comment.append(" | D");
  comment.append(format_rating(c.difficulty));
  comment.append("/T");
  comment.append(format_rating(c.terrain));
  if (c.favorite_points) {
    comment.append(" | Fav:");
    comment.append(std::to_string(*c.favorite_points));
  }
  if (auto hint = trimmed_text(c.encoded_hints)) {
    comment.append(" | Hint: ");
    comment.append(*hint);
  }
  if (auto user = trimmed_text(c.user_data_1)) {
    comment.append(" | ");
    comment.append(*user);
  }
  return comment;
}

}  // namespace

std::string clean_csv_text(std::string_view text) {
  std::string replaced;
  replaced.reserve(text.size());
  for (char ch : text) {
    if (ch == '\0') continue;  // a NUL byte ends the text for many readers of the file
    replaced.push_back(ch == '"' ? '\'' : ch);
  }
  return util::collapse_unicode_space(replaced);
}

PoiCsvDocument build_garmin_poi_csv(const std::vector<db::FullCacheRecord>& caches) {
  PoiCsvDocument doc;
  doc.text.reserve(160 * caches.size());
  for (const auto& full : caches) {
    const db::CacheRecord& c = full.cache;
    append_line(doc.text, c.lon, c.lat, clean_csv_text(c.gc_code + " " + c.name),
                clean_csv_text(cache_comment(c)));
    for (const auto& w : full.waypoints) {
      std::string comment = w.waypoint_type;
      if (auto text = trimmed_text(w.comment)) {
        comment.append(" | ");
        comment.append(*text);
      }
      append_line(doc.text, w.lon, w.lat,
                  clean_csv_text(w.code + " " + w.name + " (" + w.parent_gc_code + ")"),
                  clean_csv_text(comment));
      ++doc.waypoints;
    }
  }
  return doc;
}

ExportResult write_garmin_poi_csv(app::AppHandle& app, const fs::path& target,
                                  const std::vector<std::string>& gc_codes) {
  ExportRun run(app, gc_codes, "Garmin POI-CSV", kWithoutLongTexts);
  const fs::path path = add_default_extension(target, "csv");
  run.report_writing();
  const PoiCsvDocument doc = build_garmin_poi_csv(run.caches());
  write_export_file(path, doc.text, "Garmin POI-CSV");
  return {.path = path, .caches_exported = run.caches().size(), .waypoints_exported = doc.waypoints};
}

void register_garmin_poi_export_command(app::Dispatcher& dispatcher) {
  add_export_command(dispatcher, "export_garmin_poi_csv_file", [](app::Call& call) -> app::Answer {
    const fs::path path = export_target(call, "csv");
    const auto gc_codes = app::arg_text_list(call, "gcCodes");
    return app::RawJson{serialize_export_result(write_garmin_poi_csv(*call.app, path, gc_codes))};
  });
}

}  // namespace trevanto::exports

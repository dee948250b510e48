#include "exports/gpx_export.h"

#include "exports/gpx_writer.h"
#include "exports/zip_writer.h"
#include "util/atomic_file.h"
#include "util/error.h"

namespace trevanto::exports {

namespace fs = std::filesystem;

namespace {

void write_plain_files(const fs::path& path, const GpxDocument& main,
                       const std::optional<GpxDocument>& waypoints) {
  if (auto error = util::replace_file(path, main.text))
    fail("GPX-Datei '{}' konnte nicht geschrieben werden: {}", path_text(path), *error);
  if (!waypoints) return;
  const fs::path waypoint_path = waypoints_file_path(path);
  if (auto error = util::replace_file(waypoint_path, waypoints->text))
    fail("Wegpunkt-GPX '{}' konnte nicht geschrieben werden: {}", path_text(waypoint_path), *error);
}

// The pieces of the main document handed to the archive while the rest is built.
constexpr std::size_t kZipPieceBytes = 1u << 20;

// Writes an entry of the archive: `write_text` hands it its text through the function it gets.
template <typename WriteText>
void write_zip_entry(ZipWriter& zip, const std::string& name, WriteText&& write_text) {
  std::string error;
  if (!zip.open_entry(name, error)) fail("ZIP-Eintrag '{}' fehlgeschlagen: {}", name, error);
  write_text([&](std::string_view text) {
    if (!zip.write(text, error)) fail("Schreiben von '{}' fehlgeschlagen: {}", name, error);
  });
  if (!zip.close_entry(error)) fail("Schreiben von '{}' fehlgeschlagen: {}", name, error);
}

// The archive of the main document, deflated while it is built, and of the separate waypoints document;
// answers the main document's counts (and the waypoints').
GpxDocument write_archive(const fs::path& path, const std::string& stem,
                          const std::vector<db::FullCacheRecord>& caches, bool inline_waypoints,
                          const std::optional<GpxDocument>& waypoints) {
  std::string error;
  auto zip = ZipWriter::create(path, {.unix_permissions = true}, error);
  if (!zip) fail("ZIP-Datei '{}' konnte nicht erstellt werden: {}", path_text(path), error);
  GpxDocument main;
  write_zip_entry(*zip, stem + ".gpx", [&](const std::function<void(std::string_view)>& write) {
    main = stream_gpx_document(caches, inline_waypoints, kZipPieceBytes, write);
  });
  if (waypoints)
    write_zip_entry(*zip, stem + "_wpts.gpx", [&](const auto& write) { write(waypoints->text); });
  if (!zip->finish(error)) fail("ZIP-Archiv konnte nicht abgeschlossen werden: {}", error);
  return main;
}

}  // namespace

fs::path waypoints_file_path(const fs::path& path) {
  return path.parent_path() / (file_stem_or(path, kDefaultExportStem) + "_wpts.gpx");
}

ExportResult write_gpx_export(app::AppHandle& app, const fs::path& target,
                              const std::vector<std::string>& gc_codes, const GpxExportOptions& options) {
  if (gc_codes.empty()) throw Error(std::string(kNoCachesText));
  const bool include_waypoints = options.include_waypoints.value_or(true);
  const bool separate = include_waypoints && options.separate_waypoints_file.value_or(false);
  const bool as_zip = options.as_zip.value_or(false);

  ExportRun run(app, gc_codes, as_zip ? "GPX (ZIP)" : "GPX");
  const fs::path path = add_default_extension(target, as_zip ? "zip" : "gpx");
  run.report_writing();

  const auto& caches = run.caches();
  std::optional<GpxDocument> waypoints;
  if (separate) waypoints = build_gpx_waypoints_document(caches);
  GpxDocument main;
  create_parent_folders(path);
  if (as_zip) {
    main = write_archive(path, file_stem_or(path, kDefaultExportStem), caches, include_waypoints && !separate,
                         waypoints);
  } else {
    main = build_gpx_document(caches, include_waypoints && !separate);
    write_plain_files(path, main, waypoints);
  }

  ExportResult result;
  result.path = path;
  result.caches_exported = caches.size();
  result.waypoints_exported = main.waypoints + (waypoints ? waypoints->waypoints : 0);
  result.logs_exported = main.logs;
  return result;
}

void register_gpx_export_command(app::Dispatcher& dispatcher) {
  add_export_command(dispatcher, "export_gpx_file", [](app::Call& call) -> app::Answer {
    const auto gc_codes = app::arg_text_list(call, "gcCodes");
    GpxExportOptions options;
    options.include_waypoints = app::arg_flag_opt(call, "includeWaypoints");
    options.separate_waypoints_file = app::arg_flag_opt(call, "separateWaypointsFile");
    options.as_zip = app::arg_flag_opt(call, "asZip");
    const bool as_zip = options.as_zip.value_or(false);
    const fs::path path = export_target(call, as_zip ? "zip" : "gpx");
    if (!as_zip && options.include_waypoints.value_or(true) &&
        options.separate_waypoints_file.value_or(false))
      check_export_target(*call.app, waypoints_file_path(path));
    return app::RawJson{serialize_export_result(write_gpx_export(*call.app, path, gc_codes, options))};
  });
}

}  // namespace trevanto::exports

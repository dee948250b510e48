#include "exports/kml_export.h"

#include "exports/kml_writer.h"
#include "exports/zip_writer.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::exports {

namespace fs = std::filesystem;

namespace {

bool has_extension(const fs::path& path, std::string_view extension) {
  return util::iequals_ascii(path.extension().native(), extension);
}

void write_kmz(const fs::path& path, const std::string& text) {
  std::string error;
  auto zip = ZipWriter::create(path, {}, error);
  if (!zip) fail("KMZ-Datei '{}' konnte nicht erstellt werden: {}", path_text(path), error);
  if (!zip->open_entry("doc.kml", error)) fail("KMZ-Eintrag 'doc.kml' fehlgeschlagen: {}", error);
  if (!zip->write(text, error) || !zip->close_entry(error)) fail("KMZ-Schreibfehler: {}", error);
  if (!zip->finish(error)) fail("KMZ-Archiv konnte nicht abgeschlossen werden: {}", error);
}

}  // namespace

ExportResult write_kml_export(app::AppHandle& app, const fs::path& target,
                              const std::vector<std::string>& gc_codes, std::string_view doc_name,
                              std::string_view lang) {
  const fs::path path = add_default_extension(target, "kmz");
  const bool plain_kml = has_extension(path, ".kml");
  ExportRun run(app, gc_codes, plain_kml ? "KML" : "KMZ", kWithoutLongTexts);
  run.report_writing();
  const KmlDocument doc = build_kml_document(run.caches(), doc_name, !is_english_language(lang));
  if (has_extension(path, ".kmz")) {
    create_parent_folders(path);
    write_kmz(path, doc.text);
  } else {
    write_export_file(path, doc.text, "KML-Datei");
  }
  return {.path = path, .caches_exported = run.caches().size(), .waypoints_exported = doc.waypoints};
}

void register_kml_export_command(app::Dispatcher& dispatcher) {
  add_export_command(dispatcher, "export_kml_file", [](app::Call& call) -> app::Answer {
    const fs::path path = export_target(call, "kmz");
    const auto gc_codes = app::arg_text_list(call, "gcCodes");
    const std::string doc_name = app::arg_text(call, "docName");
    const std::string lang = app::arg_text(call, "lang");
    return app::RawJson{serialize_export_result(write_kml_export(*call.app, path, gc_codes, doc_name, lang))};
  });
}

}  // namespace trevanto::exports

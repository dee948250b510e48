#include "exports/page_files.h"

#include "exports/export_frame.h"
#include "util/atomic_file.h"
#include "util/error.h"
#include "util/json_writer.h"

namespace trevanto::exports {

namespace fs = std::filesystem;

namespace {

fs::path store(const fs::path& target, std::string_view extension, std::string_view content,
               std::string_view failure) {
  fs::path path = add_default_extension(target, extension);
  if (auto error = util::replace_file(path, content)) throw Error(std::string(failure) + *error);
  return path;
}

void add_page_file_command(app::Dispatcher& dispatcher, std::string name, std::string_view extension,
                           fs::path (*write)(const fs::path&, std::string_view)) {
  add_export_command(dispatcher, std::move(name), [write, extension](app::Call& call) -> app::Answer {
    const fs::path path = export_target(call, extension);
    const std::string content = app::arg_text(call, "content");
    std::string out;
    jsonw::append_string(out, path_text(write(path, content)));
    return app::RawJson{std::move(out)};
  });
}

}  // namespace

fs::path write_csv_content(const fs::path& path, std::string_view content) {
  return store(path, "csv", content, "CSV-Datei konnte nicht gespeichert werden: ");
}

fs::path write_stats_html_content(const fs::path& path, std::string_view content) {
  return store(path, "html", content, "HTML-Statistik konnte nicht gespeichert werden: ");
}

void register_page_file_commands(app::Dispatcher& dispatcher) {
  add_page_file_command(dispatcher, "export_csv_file", "csv", write_csv_content);
  add_page_file_command(dispatcher, "export_stats_html_file", "html", write_stats_html_content);
}

}  // namespace trevanto::exports

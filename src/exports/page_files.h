// The files the page builds itself (the table CSV, the statistics page): stored exactly as sent.
#pragma once

#include <filesystem>
#include <string_view>

#include "app/dispatcher.h"

namespace trevanto::exports {

// Write `content` to `path` (plus ".csv" / ".html" when the name has no extension) and answer the final
// path; the folder is not created. Throw Error "CSV-Datei konnte nicht gespeichert werden: {cause}" /
// "HTML-Statistik konnte nicht gespeichert werden: {cause}".
std::filesystem::path write_csv_content(const std::filesystem::path& path, std::string_view content);
std::filesystem::path write_stats_html_content(const std::filesystem::path& path, std::string_view content);

void register_page_file_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::exports

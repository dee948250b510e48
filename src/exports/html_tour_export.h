// The HTML tour export: one self-contained printable page with an overview table and a card per cache,
// in German or English, every value from the data escaped, LF line ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "app/dispatcher.h"
#include "db/full_caches.h"
#include "exports/export_frame.h"

namespace trevanto::exports {

// The short description as plain text for the page: tags become blanks, the common entities are
// decoded, white space is collapsed, and the result is escaped.
std::string clean_tour_description(std::string_view html);

std::string build_html_tour(const std::vector<db::FullCacheRecord>& caches, std::string_view title,
                            bool english);

// The work of export_html_tour_file; throws Error with the German text.
ExportResult write_html_tour(app::AppHandle& app, const std::filesystem::path& path,
                             const std::vector<std::string>& gc_codes, std::string_view title,
                             std::string_view lang);

void register_html_tour_export_command(app::Dispatcher& dispatcher);

}  // namespace trevanto::exports

// The KML and KMZ export: the KML document as a plain file or as the one entry "doc.kml" of a KMZ
// archive, chosen by the final extension.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "app/dispatcher.h"
#include "exports/export_frame.h"

namespace trevanto::exports {

// The work of export_kml_file; throws Error with the German text.
ExportResult write_kml_export(app::AppHandle& app, const std::filesystem::path& path,
                              const std::vector<std::string>& gc_codes, std::string_view doc_name,
                              std::string_view lang);

void register_kml_export_command(app::Dispatcher& dispatcher);

}  // namespace trevanto::exports

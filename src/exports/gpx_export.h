// The GPX export: the chosen caches as one GPX document with their child waypoints inline, in a separate
// waypoint document or left out, written as plain files or packed into one ZIP archive.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/dispatcher.h"
#include "exports/export_frame.h"

namespace trevanto::exports {

// The optional flags as the page sends them; absent ones take their defaults (waypoints included, inline,
// no archive).
struct GpxExportOptions {
  std::optional<bool> include_waypoints;
  std::optional<bool> separate_waypoints_file;
  std::optional<bool> as_zip;
};

inline constexpr std::string_view kDefaultExportStem = "geocaches_export";

// The separate waypoints file beside a plain GPX export: "<stem>_wpts.gpx" in the target's folder.
std::filesystem::path waypoints_file_path(const std::filesystem::path& path);

// The work of export_gpx_file; throws Error with the German text.
ExportResult write_gpx_export(app::AppHandle& app, const std::filesystem::path& path,
                              const std::vector<std::string>& gc_codes, const GpxExportOptions& options);

void register_gpx_export_command(app::Dispatcher& dispatcher);

}  // namespace trevanto::exports

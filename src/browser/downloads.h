// Downloads of the browser tabs. The request phase lets through only what can be imported (GPX, ZIP and
// the Project-GC site's CSV exports; everything in the pocket-query job's tab), gives it a unique name in
// the downloads folder and remembers it; the finish phase hands the file to the page (a ZIP archive
// unpacked on a thread of its own) or to the pocket-query job.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "app/browser_views.h"
#include "app/managed_states.h"
#include "sites/site_addresses.h"

namespace trevanto::browser {

// Downloads above this size are cancelled and end as failed.
inline constexpr std::uint64_t kMaxDownloadBytes = 1ull << 30;
// Target names are cut to this many bytes (at a character boundary, keeping the extension).
inline constexpr std::size_t kMaxTargetNameBytes = 200;

const char* download_kind_name(app::BrowserDownloadKind kind);  // "Gpx", "Zip", "Csv"

// The download's display name: the destination's file name, else the URL path's last segment, else
// "download".
std::string download_file_name(std::string_view destination, std::string_view url);

// The kind that the destination's extension and the URL give; nullopt when the download may not proceed.
std::optional<app::BrowserDownloadKind> download_kind(std::string_view destination, std::string_view url,
                                                      const sites::SiteAddresses& sites);

// "{ms}_{name}" in the folder, or "{ms}_{k}_{name}" (k = 2, 3, ...) when that exists on disk or is
// pending already.
std::filesystem::path unique_target_path(const std::filesystem::path& folder, std::int64_t ms,
                                         const std::string& name, app::BrowserState& state);

// The sanitized name with the kind's extension, at most kMaxTargetNameBytes long.
std::string target_file_name(const std::string& name, app::BrowserDownloadKind kind);

bool is_pq_download_tab(app::BrowserState& state, std::uint64_t tab_id);
std::optional<app::PendingDownload> take_pending_download(app::BrowserState& state, const std::string& path);
void deliver_pq_download(app::BrowserState& state, std::uint64_t tab_id, app::PqDownloadResult result);

// Main thread. The request phase: answers whether the download proceeds; when it does, the destination
// has been replaced by the target path.
bool handle_download_request(app::AppHandle& app, std::uint64_t tab_id, const std::string& label,
                             app::TabDownloadRequest& request);

// Main thread. The finish phase.
void handle_download_finished(app::AppHandle& app, std::uint64_t tab_id,
                              const app::TabDownloadFinish& finish);

// The extraction of a finished ZIP download (runs on a thread of its own).
void on_browser_download_finished(app::AppHandle& app, std::filesystem::path zip_path,
                                  std::filesystem::path downloads_dir, std::string name, std::string url,
                                  bool auto_import);

// The page command's body: removes a downloaded file or extracted folder inside the downloads folder.
void cleanup_browser_download(app::BrowserState& state, const std::string& path);

}  // namespace trevanto::browser

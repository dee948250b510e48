/*
 * Decides whether a tab's download is accepted and where it is stored, then passes the finished
 * file to the page or to a waiting job. handle_download_request derives name and kind, picks an
 * unused path and files a record under it; handle_download_finished takes that record out again,
 * so the choices made at the start still hold at the end. GPX and CSV files are announced at once,
 * while a ZIP is first unpacked on a thread of its own. The pending records, the waiter, the
 * quick-add mark and the tabs each have their own mutex, and events are emitted with none of them
 * held.
 */
#include "browser/downloads.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/browser_log.h"
#include "browser/browser_tasks.h"
#include "browser/page_scripts.h"
#include "browser/url.h"
#include "import/zip_extract.h"
#include "util/json.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string_view text) { return std::string(util::trim_unicode(text)); }

// The last component of a path when it is an ordinary file name.
std::optional<std::string> file_name_of(std::string_view path) {
  if (path.empty()) return std::nullopt;
  fs::path p{std::string(path)};
  std::string name = p.filename().string();
  // A path ending in "/" has an empty last component, and "." and ".." name folders, so none of
  // them can serve as a file name.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

// The extension after the last "." (a leading "." does not count); nullopt without one.
std::optional<std::string> extension_of(const std::string& name) {
  // Without this line the second dot of ".." would count as the start of an empty extension.
  if (name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  // "a.tar.gz" gives "gz". "a." gives an empty text, which download_kind treats differently from
  // no extension at all.
  return name.substr(dot + 1);
}

// Judges by the address alone: known download pages of the two sites first, then the ending of the
// path. Returns nullopt when the address does not parse or nothing fits.
std::optional<app::BrowserDownloadKind> kind_from_url(std::string_view url_text,
                                                      const sites::SiteAddresses& sites) {
  auto url = try_parse_url(url_text);
  if (!url) return std::nullopt;
  // Path and query are compared in lower case and apart from each other, so a query behind
  // "/x.GPX" does not hide the ending.
  std::string path = util::ascii_lower(url->path);
  std::string query = util::ascii_lower(url->query.value_or(""));
  bool pq = false, pgc = false;
  if (url->host && !url->host->empty()) {
    std::string host = util::ascii_lower(*url->host);
    const std::string& gc = sites.geocaching_domain;
    if ((host == gc || host == "www." + gc) && path.find("/pocket/downloadpq.ashx") != std::string::npos)
      pq = true;
    const std::string& pgc_domain = sites.project_gc_domain;
    // The dot in front of the domain matters: for "example.org", "stats.example.org" matches but
    // "myexample.org" does not.
    bool on_pgc = host == pgc_domain || (host.size() > pgc_domain.size() && host.ends_with("." + pgc_domain));
    if (on_pgc && (path.find("csv") != std::string::npos || query.find("csv") != std::string::npos))
      pgc = true;
  }
  // The order decides: a path ending in ".gpx" is GPX even when one of the flags is set.
  if (path.ends_with(".gpx")) return app::BrowserDownloadKind::Gpx;
  if (pq || path.ends_with(".zip")) return app::BrowserDownloadKind::Zip;
  if (pgc || path.ends_with(".csv")) return app::BrowserDownloadKind::Csv;
  return std::nullopt;
}

const char* extension_for(app::BrowserDownloadKind kind) {
  switch (kind) {
    case app::BrowserDownloadKind::Gpx:
      return "gpx";
    case app::BrowserDownloadKind::Zip:
      return "zip";
    case app::BrowserDownloadKind::Csv:
      return "csv";
  }
  // Reached only for a value that no case names.
  return "gpx";
}

std::string kind_text(const std::optional<app::BrowserDownloadKind>& kind) {
  return kind ? fmt::format("Some({})", download_kind_name(*kind)) : "None";
}

// A path's components joined by "/": two paths with equal components give the same key.
std::string path_key(const std::string& path) {
  std::string key;
  for (const auto& part : fs::path(path)) {
    std::string text = part.string();
    if (text.empty()) continue;
    // The root component is already "/", so no second slash follows it: "/a//b/" becomes "/a/b".
    // Links and ".." are not resolved; the key only evens out the spelling.
    if (!key.empty() && key != "/") key += '/';
    key += text;
  }
  return key;
}

std::int64_t now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  // A system clock set before 1970 would give a negative number; it becomes 0.
  return ms < 0 ? 0 : ms;
}

// Unix paths may hold arbitrary bytes, so the text is cleaned before it goes into a JSON payload.
std::string path_text(const fs::path& path) { return util::sanitize_utf8(path.string()); }

void emit_progress(app::AppHandle& app, std::string_view stage, const std::string& file_name) {
  OrderedJson payload;
  payload["stage"] = stage;
  payload["fileName"] = file_name;
  app.emit(app::kMainWindow, "gc-browser-progress", dump_json(payload));
}

// The downloads folder with every missing ancestor; the error text on failure.
std::optional<std::string> create_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return ec.message();
  // create_directories reports no error for a folder that already exists; this check confirms that
  // the path really is a folder.
  if (!fs::is_directory(folder, ec)) return std::string("Kein Ordner");
  return std::nullopt;
}

}  // namespace

const char* download_kind_name(app::BrowserDownloadKind kind) {
  switch (kind) {
    case app::BrowserDownloadKind::Gpx:
      return "Gpx";
    case app::BrowserDownloadKind::Zip:
      return "Zip";
    case app::BrowserDownloadKind::Csv:
      return "Csv";
  }
  return "Gpx";
}

// Tries the last component of the destination, then that of the address path, then falls back to
// "download". A name that is not valid UTF-8 or is blank moves on to the next source.
std::string download_file_name(std::string_view destination, std::string_view url_text) {
  if (auto name = file_name_of(destination); name && util::is_valid_utf8(*name)) {
    std::string t = trimmed(*name);
    if (!t.empty()) return t;
  }
  if (auto url = try_parse_url(url_text); url && url->path.starts_with("/")) {
    // The path starts with "/", so rfind finds a slash: "/a/b.zip" gives "b.zip", and "/a/" gives
    // an empty text and so the fallback.
    std::string t = trimmed(std::string_view(url->path).substr(url->path.rfind('/') + 1));
    if (!t.empty()) return t;
  }
  return "download";
}

// The extension of the suggested file name decides where it can; the address is consulted only
// when that extension is missing, not valid UTF-8, or "php" or "ashx".
std::optional<app::BrowserDownloadKind> download_kind(std::string_view destination, std::string_view url,
                                                      const sites::SiteAddresses& sites) {
  auto name = file_name_of(destination);
  if (name) {
    auto extension = extension_of(*name);
    if (extension && util::is_valid_utf8(*extension)) {
      // A name ending in a dot has an empty extension and gets no kind, without a look at the
      // address.
      if (extension->empty()) return std::nullopt;
      std::string lower = util::ascii_lower(*extension);
      if (lower == "gpx") return app::BrowserDownloadKind::Gpx;
      if (lower == "zip") return app::BrowserDownloadKind::Zip;
      if (lower == "csv") return app::BrowserDownloadKind::Csv;
      // "php" and "ashx" are endings of server scripts and say nothing about the content, so the
      // address has to decide. Another extension, such as "pdf", ends the search here.
      if (lower != "php" && lower != "ashx") return std::nullopt;
    }
  }
  return kind_from_url(url, sites);
}

// Gives a cleaned name that ends in the extension of its kind and has at most kMaxTargetNameBytes
// bytes. The time prefix is added later and is not counted here.
std::string target_file_name(const std::string& name, app::BrowserDownloadKind kind) {
  const std::string extension = extension_for(kind);
  std::string sanitized = import::sanitize_file_name(name, extension);
  // The ending is appended, not swapped: a ZIP whose cleaned name is "x.ashx" becomes
  // "x.ashx.zip".
  if (!util::ascii_lower(sanitized).ends_with("." + extension)) sanitized += "." + extension;
  if (sanitized.size() <= kMaxTargetNameBytes) return sanitized;
  // Too long: keep the extension and cut the stem at a character boundary.
  std::string suffix = "." + extension;
  std::string stem = sanitized.substr(0, sanitized.size() - suffix.size());
  // The whole name exceeded the limit, so the stem is longer than `keep` and stem[keep] is in
  // range. If that byte is a UTF-8 continuation byte (top bits 10), the cut would split a
  // character; stepping back to its first byte drops the character whole.
  std::size_t keep = kMaxTargetNameBytes - suffix.size();
  while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
  return stem.substr(0, keep) + suffix;
}

// Builds "<ms>_<name>", and when that is taken "<ms>_2_<name>", "<ms>_3_<name>" and so on. The
// caller then files its record under the result, and from that moment `taken` reports the path.
fs::path unique_target_path(const fs::path& folder, std::int64_t ms, const std::string& name,
                            app::BrowserState& state) {
  auto taken = [&](const fs::path& candidate) {
    // lstat does not follow links, so a link whose target is gone still counts as taken.
    struct stat st;
    if (::lstat(candidate.c_str(), &st) == 0) return true;
    // A download that was just accepted may have no file on disk yet; its record is what keeps a
    // second one of the same millisecond and name off the path.
    std::lock_guard lock(state.pending_downloads_mutex);
    return state.pending_downloads.count(path_key(candidate.string())) > 0;
  };
  fs::path candidate = folder / fmt::format("{}_{}", ms, name);
  for (unsigned k = 2; taken(candidate); ++k) candidate = folder / fmt::format("{}_{}_{}", ms, k, name);
  return candidate;
}

// There is a single waiter slot, so at most one tab at a time has its downloads captured.
bool is_pq_download_tab(app::BrowserState& state, std::uint64_t tab_id) {
  std::lock_guard lock(state.pq_download_waiter_mutex);
  return state.pq_download_waiter && state.pq_download_waiter->tab_id == tab_id;
}

// The record is handed out once: it leaves the map, and a second call for the same path returns
// nullopt. The key is built as at insertion, so a different spelling with equal components still
// finds it.
std::optional<app::PendingDownload> take_pending_download(app::BrowserState& state, const std::string& path) {
  std::lock_guard lock(state.pending_downloads_mutex);
  auto it = state.pending_downloads.find(path_key(path));
  if (it == state.pending_downloads.end()) return std::nullopt;
  app::PendingDownload record = std::move(it->second);
  state.pending_downloads.erase(it);
  return record;
}

// Does nothing when no job waits or the waiter belongs to another tab.
void deliver_pq_download(app::BrowserState& state, std::uint64_t tab_id, app::PqDownloadResult result) {
  std::optional<app::PqDownloadWaiter> waiter;
  {
    std::lock_guard lock(state.pq_download_waiter_mutex);
    if (!state.pq_download_waiter || state.pq_download_waiter->tab_id != tab_id) return;
    // Emptying the slot under the lock means a waiter is served once. The callback runs after the
    // lock is released, so it may take the mutex itself and does not hold up others.
    waiter = std::exchange(state.pq_download_waiter, std::nullopt);
  }
  if (waiter->send) {
    try {
      waiter->send(std::move(result));
    } catch (const std::exception&) {
      // The job stopped waiting.
    }
  }
}

// Returns true once request.destination points to the chosen path and a record exists for it.
// Returns false without the state, for a kind that is not supported, or when the folder cannot be
// made.
bool handle_download_request(app::AppHandle& app, std::uint64_t tab_id, const std::string& label,
                             app::TabDownloadRequest& request) {
  auto* state_ptr = app::get_browser_state(app);
  if (!state_ptr) return false;
  auto& state = *state_ptr;
  const sites::SiteAddresses& sites = sites::sites_of(app);

  // Name, kind and log line use the destination as suggested by the web view, so they have to come
  // before it is overwritten at the end.
  const std::string name = download_file_name(request.destination, request.url);
  std::optional<app::BrowserDownloadKind> kind = download_kind(request.destination, request.url, sites);
  const bool captured = is_pq_download_tab(state, tab_id);
  app::browser_log(
      state, fmt::format("tab={} download requested kind={} pq_captured={} name={} dest={} url={}", tab_id,
                         kind_text(kind), captured, name, request.destination, request.url));

  bool auto_import = false;
  if (captured) {
    // A captured download is not turned away for an unknown kind but counts as ZIP. This branch
    // also leaves the quick-add mark untouched.
    if (!kind) kind = app::BrowserDownloadKind::Zip;
  } else {
    // The page is told which file was refused. This return comes before the quick-add check, so a
    // refused download does not use up the mark.
    if (!kind) {
      OrderedJson payload;
      payload["fileName"] = name;
      auto url = try_parse_url(request.url);
      payload["url"] = url ? url->text() : request.url;
      app.emit(app::kMainWindow, "gc-browser-download-blocked", dump_json(payload));
      return false;
    }
    if (*kind == app::BrowserDownloadKind::Gpx) {
      if (app::BrowserViews* views = app.browser_views())
        views->eval_script(label, std::string(forced_scan_script()));
    }
    // The mark serves one download. With a 20 second deadline, a request from the marked tab after
    // 15 seconds clears it and is imported automatically; after 25 seconds a request from any tab
    // just clears it. Before the deadline, a request from another tab leaves it in place.
    std::lock_guard lock(state.quick_add_mutex);
    if (state.quick_add) {
      if (std::chrono::steady_clock::now() > state.quick_add->second) {
        state.quick_add.reset();
      } else if (state.quick_add->first == tab_id) {
        state.quick_add.reset();
        auto_import = true;
      }
    }
  }

  if (auto error = create_folder(state.downloads_dir)) {
    std::string text = fmt::format("Download-Ordner konnte nicht erstellt werden: {}", *error);
    app::browser_log(state, fmt::format("download temp path error: {}", text));
    return false;
  }
  const fs::path target =
      unique_target_path(state.downloads_dir, now_ms(), target_file_name(name, *kind), state);
  app::browser_log(state, fmt::format("tab={} download redirected to {} auto_import={} pq_captured={}",
                                      tab_id, target.string(), auto_import, captured));
  if (!captured) emit_progress(app, "downloading", name);
  {
    // Filed before the function returns, so the record is there when the download ends. It keeps
    // the original name, which the path no longer shows unchanged.
    std::lock_guard lock(state.pending_downloads_mutex);
    state.pending_downloads[path_key(target.string())] =
        app::PendingDownload{name, tab_id, auto_import, captured, *kind};
  }
  request.destination = target.string();
  return true;
}

// Handles a failure first, then captured downloads, then the three kinds. A captured file goes to
// the waiting job only; the page gets no event for it from here.
void handle_download_finished(app::AppHandle& app, std::uint64_t tab_id,
                              const app::TabDownloadFinish& finish) {
  auto* state_ptr = app::get_browser_state(app);
  if (!state_ptr) return;
  auto& state = *state_ptr;
  app::browser_log(
      state,
      fmt::format("tab={} download finished success={} path={} url={}", tab_id, finish.success,
                  finish.path ? fmt::format("Some({})", json_string(*finish.path)) : "None", finish.url));
  auto url = try_parse_url(finish.url);
  const std::string url_text = url ? url->text() : finish.url;

  if (!finish.success) {
    std::optional<app::PendingDownload> record;
    // Taken out on failure too, otherwise the record would stay in the map and keep its path
    // marked as taken.
    if (finish.path) record = take_pending_download(state, *finish.path);
    bool captured = record ? record->pq_captured : false;
    // Without a record that says so, the tab still counts as captured while a job waits for it.
    // The same fallback is used for a successful download.
    if (!captured) captured = is_pq_download_tab(state, tab_id);
    if (captured) {
      // The waiting job gets the path, if there is one, together with the failure flag; the file
      // is not deleted here.
      deliver_pq_download(state, tab_id,
                          {record ? record->file_name : "pocket_query.zip",
                           finish.path ? std::optional<fs::path>(*finish.path) : std::nullopt, false});
      return;
    }
    emit_progress(app, "idle", "");
    if (finish.path) {
      std::error_code ec;
      // The error_code form does not throw when no partial file was left behind.
      fs::remove(*finish.path, ec);
    }
    return;
  }
  if (!finish.path) return;

  const fs::path path = *finish.path;
  std::optional<app::PendingDownload> record = take_pending_download(state, *finish.path);
  std::string name;
  if (record) {
    name = record->file_name;
  } else {
    std::string last = path.filename().string();
    name = !last.empty() && util::is_valid_utf8(last) ? last : "geocache.gpx";
  }
  bool captured = record ? record->pq_captured : false;
  if (!captured) captured = is_pq_download_tab(state, tab_id);
  if (captured) {
    deliver_pq_download(state, tab_id, {name, path, true});
    return;
  }

  // These defaults apply to a file without a record: it counts as GPX unless its extension says
  // ZIP or CSV, and it is not imported automatically.
  app::BrowserDownloadKind kind = app::BrowserDownloadKind::Gpx;
  bool auto_import = false;
  std::uint64_t owner = tab_id;
  if (record) {
    kind = record->kind;
    auto_import = record->auto_import;
    // The tab that asked for the download takes precedence over the one that reports its end.
    owner = record->tab_id;
  } else {
    // fs::path::extension keeps the dot, unlike extension_of, hence ".zip" and ".csv" in the
    // comparisons.
    std::string extension = util::ascii_lower(path.extension().string());
    if (extension == ".zip")
      kind = app::BrowserDownloadKind::Zip;
    else if (extension == ".csv")
      kind = app::BrowserDownloadKind::Csv;
  }

  if (kind == app::BrowserDownloadKind::Zip) {
    emit_progress(app, "extracting", name);
    // The thread outlives this call, so path, name and the rest are copied into it. The app handle
    // is passed as a pointer and must stay alive until the thread has ended.
    app::AppHandle* handle = &app;
    spawn_thread([handle, path, folder = state.downloads_dir, name, url_text, auto_import] {
      on_browser_download_finished(*handle, path, folder, name, url_text, auto_import);
    });
    return;
  }
  if (kind == app::BrowserDownloadKind::Csv) {
    emit_progress(app, "idle", "");
    OrderedJson payload;
    payload["path"] = path_text(path);
    payload["fileName"] = name;
    // For a single file the path to clean up is the file itself; for an unpacked ZIP it is the
    // folder.
    payload["cleanupPath"] = path_text(path);
    payload["url"] = url_text;
    app.emit(app::kMainWindow, "gc-browser-csv-downloaded", dump_json(payload));
    return;
  }

  emit_progress(app, "idle", "");
  std::optional<app::PageFavoriteSnapshot> snapshot;
  {
    // The snapshot is copied under the lock and used after its release. If the owner tab has been
    // closed or holds no snapshot, both favourite fields below become null.
    std::lock_guard lock(state.tabs_mutex);
    for (const auto& tab : state.tabs.tabs)
      if (tab.id == owner) snapshot = tab.favorite_snapshot;
  }
  OrderedJson payload;
  // One-element arrays give a single GPX the same payload shape as the files of a ZIP.
  payload["paths"] = OrderedJson::array({path_text(path)});
  payload["gpxNames"] = OrderedJson::array({name});
  payload["fileName"] = name;
  payload["fromZip"] = false;
  payload["cleanupPath"] = path_text(path);
  payload["url"] = url_text;
  payload["autoImport"] = auto_import;
  payload["pageFavoritePoints"] = snapshot ? OrderedJson(snapshot->favorite_points) : OrderedJson(nullptr);
  payload["pageFavoriteGcCode"] =
      snapshot && snapshot->gc_code ? OrderedJson(*snapshot->gc_code) : OrderedJson(nullptr);
  app.emit(app::kMainWindow, "gc-browser-gpx-downloaded", dump_json(payload));
}

// Runs on the thread started for the ZIP and takes its arguments by value, since the caller has
// returned by then. Ends in one event: the GPX files found, or that there were none.
void on_browser_download_finished(app::AppHandle& app, fs::path zip_path, fs::path downloads_dir,
                                  std::string name, std::string url, bool auto_import) {
  std::optional<import::ZipExtraction> extraction;
  std::string error_text;
  // Caught here so that the ZIP is removed and the progress goes back to "idle" after a failure as
  // well; spawn_thread would only log the exception.
  try {
    extraction = import::extract_gpx_from_zip(zip_path, downloads_dir);
  } catch (const std::exception& error) {
    error_text = error.what();
  }
  std::error_code ec;
  // The archive is no longer needed once extraction has been tried, whatever the outcome; the GPX
  // files are reported from their own folder.
  fs::remove(zip_path, ec);
  emit_progress(app, "idle", "");
  auto* state = app::get_browser_state(app);

  if (!extraction) {
    if (state) app::browser_log(*state, fmt::format("zip extract error ({}): {}", name, error_text));
    OrderedJson payload;
    payload["fileName"] = name;
    payload["error"] = error_text;
    app.emit(app::kMainWindow, "gc-browser-zip-no-gpx", dump_json(payload));
    return;
  }
  if (extraction->files.empty()) {
    if (state) app::browser_log(*state, fmt::format("zip contained no gpx files: {}", name));
    OrderedJson payload;
    payload["fileName"] = name;
    // Both failures share one event: null here means the ZIP was readable but held no GPX file,
    // while a text means that extraction failed.
    payload["error"] = nullptr;
    app.emit(app::kMainWindow, "gc-browser-zip-no-gpx", dump_json(payload));
    return;
  }
  if (state)
    app::browser_log(*state,
                     fmt::format("zip extracted {} gpx file(s) from {}", extraction->files.size(), name));
  OrderedJson paths = OrderedJson::array(), names = OrderedJson::array();
  for (const auto& file : extraction->files) {
    paths.push_back(path_text(file.path));
    names.push_back(file.name);
  }
  OrderedJson payload;
  payload["paths"] = std::move(paths);
  payload["gpxNames"] = std::move(names);
  payload["fileName"] = name;
  payload["fromZip"] = true;
  // Names the whole extraction folder, so one cleanup call removes all its files.
  payload["cleanupPath"] = path_text(extraction->folder);
  payload["url"] = url;
  payload["autoImport"] = auto_import;
  payload["pageFavoritePoints"] = nullptr;
  payload["pageFavoriteGcCode"] = nullptr;
  app.emit(app::kMainWindow, "gc-browser-gpx-downloaded", dump_json(payload));
}

// Deletes a file or folder only when it lies below the downloads folder. Anything else, including
// a path that does not exist or cannot be resolved, is silently ignored.
void cleanup_browser_download(app::BrowserState& state, const std::string& path) {
  std::error_code ec;
  fs::path target(path);
  if (!fs::exists(fs::symlink_status(target, ec))) return;
  // Resolves links and ".." in both paths before they are compared, so "<folder>/../x" is judged
  // by where it really leads.
  fs::path canonical = fs::canonical(target, ec);
  if (ec) return;
  fs::path folder = fs::canonical(state.downloads_dir, ec);
  if (ec) return;
  // Compares component by component: for the folder "/d/dl", the path "/d/dl/a" runs through all
  // of the folder's parts and has "a" left over, while "/d/dl2/a" already differs at "dl2", which
  // a plain text prefix would accept.
  auto [folder_end, inside] = std::mismatch(folder.begin(), folder.end(), canonical.begin(), canonical.end());
  if (folder_end != folder.end() || inside == canonical.end()) return;  // outside, or the folder itself
  // An extraction folder needs remove_all, as fs::remove fails on a folder that is not empty.
  if (fs::is_directory(fs::symlink_status(canonical, ec)))
    fs::remove_all(canonical, ec);
  else
    fs::remove(canonical, ec);
}

}  // namespace trevanto::browser

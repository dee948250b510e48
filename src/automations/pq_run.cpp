// The pocket-query run: binding to the job's tab, waiting for the sign-in and the pocket-query page,
// collecting the download links, then the downloads, the import and the housekeeping.
#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "app/app_state.h"
#include "app/browser_log.h"
#include "automations/pq_job.h"
#include "automations/pq_own_caches.h"
#include "automations/pq_scripts.h"
#include "browser/page_load.h"
#include "browser/url.h"
#include "db/description_index.h"
#include "db/schema.h"
#include "import/gpx_reader.h"
#include "import/import_writer.h"
#include "import/zip_extract.h"
#include "sites/site_addresses.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::automations {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct RunCancelled {};

struct PqImportFile {
  fs::path path;
  std::string name;
  bool waypoints = false;
};

bool is_true(const Json& value, const char* key) {
  return value.is_object() && value.contains(key) && value[key].is_boolean() && value[key].get<bool>();
}

std::string text_of(const Json& value, const char* key) {
  if (!value.is_object() || !value.contains(key) || !value[key].is_string()) return {};
  return value[key].get<std::string>();
}

class Run {
 public:
  Run(app::AppHandle& app, std::uint64_t job_id, const CancelFlag& cancel,
      const sites::PqHousekeepingSettings& settings, PqPageDriver& driver, const PqTiming& timing)
      : app_(app),
        job_id_(job_id),
        cancel_(*cancel),
        settings_(settings),
        driver_(driver),
        timing_(timing),
        browser_(*app::get_browser_state(app)),
        app_state_(*app::get_app_state(app)),
        sites_(sites::sites_of(app)) {}

  import::ImportSummary run(){bind();
  reach_pocket_page();
  open_downloadable_panel();
  collect_links();
  if (matched_.empty()) return no_links_summary();
  download_all();
  import_files();
  return housekeeping();
}

~Run() {
  if (remove_on_exit_) remove_temp_paths(temp_paths_);
}

private:
void log(const std::string& message) { app::browser_log(browser_, message); }

[[noreturn]] void cancelled() {
  remove_on_exit_ = true;
  throw RunCancelled{};
}

// A fixed pause in steps of at most 100 ms with a flag check before each.
void pause(Millis total) {
  auto left = total.count();
  while (left > 0) {
    if (cancel_.load()) cancelled();
    const auto step = std::min<std::int64_t>(100, left);
    std::this_thread::sleep_for(Millis(step));
    left -= step;
  }
  if (cancel_.load()) cancelled();
}

// ---- first half ----

void bind() {
  const auto start = Clock::now();
  for (;;) {
    if (cancel_.load()) cancelled();
    {
      std::lock_guard lock(browser_.pq_job_mutex);
      if (!browser_.pq_job || browser_.pq_job->job_id != job_id_) cancelled();
      if (browser_.pq_job->tab_id) {
        tab_id_ = *browser_.pq_job->tab_id;
        break;
      }
    }
    if (Clock::now() - start > timing_.bind_timeout)
      throw Error("Browser-Tab konnte nicht initialisiert werden.");
    pause(timing_.tab_check_pause);
  }
  log(fmt::format("pq import worker bound to tab={}", tab_id_));
  login_deadline_ = Clock::now() + timing_.login_timeout;
}

// Waits until the tab has shown a loaded page on three checks in a row, or the limit passed.
void wait_tab_ready() {
  const auto start = Clock::now();
  int ready = 0;
  for (;;) {
    if (cancel_.load()) cancelled();
    bool loading = true;
    bool found = false;
    std::optional<std::string> unreachable;
    {
      std::lock_guard lock(browser_.tabs_mutex);
      for (const auto& tab : browser_.tabs.tabs) {
        if (tab.id != tab_id_) continue;
        found = true;
        label_ = tab.label;
        address_ = tab.url;
        loading = tab.loading;
        unreachable = browser::unreachable_site_text(tab);
      }
    }
    if (!found) throw Error("Der Browser-Tab wurde geschlossen.");
    if (unreachable && !loading) throw Error(*unreachable);
    if (loading || address_.empty() || address_ == "about:blank") {
      ready = 0;
    } else if (ready == 2) {
      return;
    } else {
      ++ready;
    }
    if (Clock::now() - start >= timing_.ready_wait_limit) return;
    pause(timing_.tab_check_pause);
  }
}

void reach_pocket_page() {
  bool navigated = false;
  bool waiting_sent = false;
  const std::string domain = util::ascii_lower(sites_.geocaching_domain);
  for (;;) {
    wait_tab_ready();
    pause(timing_.before_probe);
    auto outcome = driver_.run_script(label_, pq_probe_script(), timing_.probe_script_ms);
    if (auto* failure = std::get_if<browser::ScriptFailure>(&outcome)) {
      log(fmt::format("pq import Step 1 eval retry after error: {}", failure->text));
      if (Clock::now() >= login_deadline_) throw Error(failure->text);
      pause(timing_.retry_pause);
      continue;
    }
    const Json& probe = std::get<Json>(outcome);
    const bool is_signin = is_true(probe, "isSignin");
    const bool has_tab_btn = is_true(probe, "hasTabBtn");
    const bool has_table = is_true(probe, "hasTable");
    const std::string href = text_of(probe, "href");
    if (!is_signin && (has_tab_btn || has_table)) {
      log(fmt::format("pq import pocket page ready: href='{}' has_tab_btn={} has_table={}", href, has_tab_btn,
                      has_table));
      return;
    }
    const std::string address = util::ascii_lower(href.empty() ? address_ : href);
    const bool wait = is_signin || navigated || address.find(domain) == std::string::npos ||
                      address.find("/pocket") != std::string::npos;
    if (!wait) {
      log("pq import: logged in off /pocket/, navigating to /pocket/");
      pause(timing_.before_navigate);
      driver_.navigate(tab_id_, pocket_url());
      navigated = true;
      continue;
    }
    if (!waiting_sent) emit_pq_status(app_, true, "waiting_login", 0, 0, "");
    if (Clock::now() >= login_deadline_)
      throw Error("Zeitüberschreitung beim Warten auf die Pocket-Queries-Seite (Anmeldung erforderlich).");
    pause(timing_.retry_pause);
    waiting_sent = true;
    if (is_signin) navigated = false;
  }
}

std::string pocket_url() const {
  std::string base = sites_.geocaching_start;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/pocket/";
}

void open_downloadable_panel() {
  emit_pq_status(app_, true, "opening_tab", 0, 0, "");
  auto clicked = driver_.run_script(label_, pq_tab_click_script(), timing_.tab_click_script_ms);
  if (auto* failure = std::get_if<browser::ScriptFailure>(&clicked)) throw Error(failure->text);
  log(fmt::format("pq import clicked #DownloadablePQs-tab: {}", dump_json(std::get<Json>(clicked))));

  const auto click_time = Clock::now();
  Clock::time_point settle_start{};
  bool settling = false;
  while (Clock::now() - click_time < timing_.panel_wait_limit) {
    pause(timing_.panel_check_pause);
    auto outcome = driver_.run_script(label_, pq_panel_script(), timing_.panel_script_ms);
    Json panel = std::holds_alternative<Json>(outcome) ? std::get<Json>(outcome) : Json(nullptr);
    const bool div_visible = is_true(panel, "divVisible");
    const bool has_table = is_true(panel, "hasTable");
    const bool has_spinner = is_true(panel, "hasSpinner");
    std::uint64_t link_count = 0;
    if (panel.is_object() && panel.contains("linkCount") && panel["linkCount"].is_number_integer() &&
        panel["linkCount"].get<std::int64_t>() >= 0)
      link_count = panel["linkCount"].get<std::uint64_t>();
    if (div_visible && has_table && !has_spinner && link_count > 0) {
      log(fmt::format("pq import downloadable table ready after {} ms: links={}",
                      std::chrono::duration_cast<Millis>(Clock::now() - click_time).count(), link_count));
      return;
    }
    if (!div_visible || has_spinner) {
      settling = false;
      continue;
    }
    if (!settling) {
      settle_start = Clock::now();
      settling = true;
    }
    if (Clock::now() - settle_start >= timing_.panel_settle) {
      log(fmt::format("pq import downloadable panel settled (has_table={} links={})", has_table, link_count));
      return;
    }
  }
}

void collect_links() {
  if (!sleep_cancellable_pq(cancel_, static_cast<std::uint64_t>(timing_.before_links.count()))) cancelled();
  auto outcome = driver_.run_script(label_, pq_links_script(), timing_.links_script_ms);
  if (auto* failure = std::get_if<browser::ScriptFailure>(&outcome)) throw Error(failure->text);
  const auto links = read_pq_links(std::get<Json>(outcome));
  link_count_ = links.size();
  matched_ = sites::filter_pq_links(links, settings_);
  log(
      fmt::format("pq import found {} total downloadable PQ links, {} matched filter (include='{}', "
                  "exclude='{}')",
                  links.size(), matched_.size(), settings_.name_include, settings_.name_exclude));
}

// ---- second half ----

import::ImportSummary no_links_summary(){import::ImportSummary summary;
{
  std::lock_guard lock(app_state_.mutex);
  summary.total_in_db = db::count_caches(app_state_.record);
}
if (link_count_ > 0)
  summary.warnings.push_back(
      fmt::format("Keine der {} verfügbaren Pocket Queries entspricht dem eingestellten "
                  "Namensfilter. Housekeeping wurde nicht ausgeführt.",
                  link_count_));
else
  summary.warnings.push_back("Keine zum Download bereiten Pocket Queries auf " + sites_.display_name +
                             " gefunden. Housekeeping wurde nicht ausgeführt.");
summary.housekeeping = serialize_housekeeping_result({});
return summary;
}  // namespace

void download_all() {
  const std::size_t n = matched_.size();
  for (std::size_t i = 1; i <= n; ++i) {
    const sites::PqLink& link = matched_[i - 1];
    if (cancel_.load()) cancelled();
    emit_pq_status(app_, true, "downloading", i, n, link.name);
    auto receiver = register_pq_download_waiter(browser_, tab_id_);
    auto clicked = driver_.run_script(label_, pq_click_link_script(link.href, link.abs_href),
                                      timing_.click_link_script_ms);
    if (auto* failure = std::get_if<browser::ScriptFailure>(&clicked))
      log(fmt::format("pq import click error for '{}': {}", link.name, failure->text));
    const bool was_clicked = std::holds_alternative<Json>(clicked) && std::get<Json>(clicked).is_boolean() &&
                             std::get<Json>(clicked).get<bool>();
    if (!was_clicked) {
      clear_pq_download_waiter(browser_);
      warnings_.push_back(fmt::format("Pocket Query '{}' konnte nicht angeklickt werden.", link.name));
      incomplete_ = true;
      continue;
    }
    log(fmt::format("pq import triggered download {}/{}: '{}'", i, n, link.name));
    const auto deadline = Clock::now() + timing_.download_timeout;
    for (;;) {
      if (cancel_.load()) {
        clear_pq_download_waiter(browser_);
        cancelled();
      }
      app::PqDownloadResult result;
      const auto status = receiver.receive(result, timing_.receive_wait);
      if (status == PqDownloadReceiver::Status::Received) {
        clear_pq_download_waiter(browser_);
        handle_download(link.name, std::move(result));
        break;
      }
      if (status == PqDownloadReceiver::Status::Closed || Clock::now() >= deadline) {
        clear_pq_download_waiter(browser_);
        warnings_.push_back(
            fmt::format("Zeitüberschreitung beim Herunterladen von Pocket Query '{}'.", link.name));
        incomplete_ = true;
        break;
      }
    }
    if (i < n && !sleep_cancellable_pq(cancel_, static_cast<std::uint64_t>(timing_.between_pqs.count())))
      cancelled();
  }
}

void handle_download(const std::string& name, app::PqDownloadResult result) {
  std::error_code ignored;
  if (!result.success) {
    if (result.path) fs::remove(*result.path, ignored);
    warnings_.push_back(fmt::format("Download von Pocket Query '{}' ist fehlgeschlagen.", name));
    incomplete_ = true;
    return;
  }
  if (!result.path) {
    warnings_.push_back(fmt::format("Download von Pocket Query '{}' lieferte keinen Dateipfad.", name));
    incomplete_ = true;
    return;
  }
  ++downloaded_;
  const fs::path path = *result.path;
  if (!is_zip_file(path)) {
    temp_paths_.push_back(path);
    files_.push_back({path, result.file_name, import::is_waypoints_gpx(result.file_name)});
    return;
  }
  import::ZipExtraction extraction;
  try {
    extraction = import::extract_gpx_from_zip(path, browser_.downloads_dir);
  } catch (const std::exception& error) {
    fs::remove(path, ignored);
    warnings_.push_back(
        fmt::format("Pocket Query '{}' konnte nicht entpackt werden: {}", name, error.what()));
    incomplete_ = true;
    return;
  }
  fs::remove(path, ignored);
  if (!extraction.folder.empty()) temp_paths_.push_back(extraction.folder);
  for (const auto& file : extraction.files)
    files_.push_back({file.path, file.name, import::is_waypoints_gpx(file.name)});
  if (extraction.files.empty()) {
    warnings_.push_back(
        fmt::format("Pocket Query '{}' ({}) enthielt keine GPX-Dateien.", name, result.file_name));
    incomplete_ = true;
  }
}

void import_files() {
  emit_pq_status(app_, true, "importing", downloaded_, matched_.size(), "");
  std::stable_sort(files_.begin(), files_.end(),
                   [](const PqImportFile& a, const PqImportFile& b) { return !a.waypoints && b.waypoints; });
  {
    std::lock_guard lock(app_state_.mutex);
    const auto& name = app_state_.record.config.cacher_name;
    if (name && !util::trim_unicode(*name).empty()) cacher_name_ = std::string(util::trim_unicode(*name));
  }
  std::optional<std::string> drop_name;
  if (settings_.skip_own_caches_on_import) {
    if (!cacher_name_)
      warnings_.push_back(
          "„Eigene Caches nicht aus den PQs importieren“ ist aktiviert, aber in den Einstellungen ist kein "
          "Cachername hinterlegt – eigene Caches konnten beim Import nicht herausgefiltert werden.");
    else
      drop_name = sites::own_name_of(cacher_name_);
  }
  for (const auto& file : files_) {
    if (cancel_.load()) cancelled();
    import::GpxDocument document;
    try {
      document = import::parse_gpx_document(file.path, cacher_name_);
    } catch (const std::exception& error) {
      warnings_.push_back(file.path.string() + ": " + error.what());
      incomplete_ = true;
      continue;
    }
    for (const auto& cache : document.caches) {
      std::string code = sites::normalized_gc_code(cache.gc_code);
      if (!code.empty()) imported_codes_.insert(std::move(code));
    }
    if (drop_name) {
      drop_own_caches(document.caches, *drop_name, own_codes_);
      drop_own_cache_waypoints(document.waypoints, own_codes_);
    }
    std::lock_guard lock(app_state_.mutex);
    if (!document.caches.empty()) {
      auto counts = import::store_imported_caches(app_state_.record.connection, document.caches);
      summary_.imported += counts.imported;
      summary_.updated += counts.updated;
      summary_.logs_imported += counts.logs_imported;
      summary_.logs_updated += counts.logs_updated;
    }
    if (!document.waypoints.empty()) {
      auto counts = import::store_imported_waypoints(app_state_.record.connection, document.waypoints);
      summary_.waypoints_imported += counts.imported;
      summary_.waypoints_updated += counts.updated;
    }
    summary_.skipped += document.skipped;
    ++summary_.files_processed;
  }
  remove_temp_paths(temp_paths_);
  temp_paths_.clear();
}

import::ImportSummary housekeeping(){const bool remove = settings_.delete_found;
const bool move = !settings_.delete_found && settings_.move_found_to_db &&
                  !util::trim_unicode(settings_.move_found_target_db).empty();
const std::string mark_text(util::trim_unicode(settings_.mark_value));
const bool mark = settings_.mark_missing && !mark_text.empty();
const bool action = settings_.archive_missing || mark || move || remove;
std::optional<std::string> own_name;
if (settings_.exclude_own_caches) {
  own_name = sites::own_name_of(cacher_name_);
  if (!own_name && action)
    warnings_.push_back(
        "„Eigene Caches ausschließen“ ist aktiviert, aber in den Einstellungen ist kein Cachername "
        "hinterlegt – eigene Caches konnten nicht ausgeschlossen werden.");
}
HousekeepingResult result;
result.pqs_matched = matched_.size();
result.pqs_downloaded = downloaded_;
{
  std::lock_guard lock(app_state_.mutex);
  search::refresh_description_index(app_state_.record);
  if (remove && !imported_codes_.empty()) {
    try {
      result.deleted_found_count = sites::delete_found_caches(app_state_.record, own_name);
    } catch (const Error& error) {
      warnings_.push_back(fmt::format("Gefundene Caches konnten nicht gelöscht werden: {}", error.what()));
    }
  }
  if (move && !imported_codes_.empty()) {
    try {
      auto moved = sites::move_found_caches(app_state_.record, settings_.move_found_target_db, own_name);
      result.moved_found_count = moved.moved;
      result.moved_found_target_name = moved.target_name;
    } catch (const Error& error) {
      warnings_.push_back(fmt::format("Gefundene Caches konnten nicht verschoben werden: {}", error.what()));
    }
  }
  if (imported_codes_.empty()) {
    if (action)
      warnings_.push_back(
          "Es wurden keine Caches aus den Pocket Queries importiert – Housekeeping wurde aus "
          "Sicherheitsgründen übersprungen.");
  } else if (incomplete_) {
    // Caches of a PQ that did not arrive whole would count as missing.
    if (settings_.archive_missing || mark)
      warnings_.push_back(
          "Nicht alle Pocket Queries wurden vollständig geladen – Archivieren und Markieren nicht "
          "enthaltener Caches wurde aus Sicherheitsgründen übersprungen.");
  } else {
    auto missing = sites::archive_or_mark_missing(app_state_.record, imported_codes_, settings_, own_name);
    result.missing_count = missing.missing;
    result.archived_count = missing.archived;
    result.marked_count = missing.marked;
  }
  summary_.total_in_db = db::count_caches(app_state_.record);
}
result.skipped_own_count = own_codes_.size();
if (mark) {
  result.mark_user_field = std::clamp<std::uint8_t>(settings_.mark_user_field, 1, 4);
  result.mark_value = mark_text;
}
summary_.warnings = warnings_;
summary_.housekeeping = serialize_housekeeping_result(result);
return summary_;
}  // namespace trevanto::automations

app::AppHandle& app_;
std::uint64_t job_id_;
const std::atomic<bool>& cancel_;
const sites::PqHousekeepingSettings& settings_;
PqPageDriver& driver_;
const PqTiming& timing_;
app::BrowserState& browser_;
app::AppState& app_state_;
const sites::SiteAddresses& sites_;

std::uint64_t tab_id_ = 0;
std::string label_;
std::string address_;
Clock::time_point login_deadline_;
std::size_t link_count_ = 0;
std::vector<sites::PqLink> matched_;
std::vector<std::string> warnings_;
std::uint64_t downloaded_ = 0;
std::vector<fs::path> temp_paths_;
bool remove_on_exit_ = false;
bool incomplete_ = false;
std::vector<PqImportFile> files_;
std::optional<std::string> cacher_name_;
std::unordered_set<std::string> imported_codes_;
std::unordered_set<std::string> own_codes_;
import::ImportSummary summary_;
}
;

}  // namespace

std::vector<sites::PqLink> read_pq_links(const Json& value) {
  std::vector<sites::PqLink> links;
  if (!value.is_array()) return links;
  std::unordered_set<std::string> seen;
  for (const auto& element : value) {
    sites::PqLink link{std::string(util::trim_unicode(text_of(element, "name"))),
                       std::string(util::trim_unicode(text_of(element, "href"))),
                       std::string(util::trim_unicode(text_of(element, "absHref")))};
    std::string key = util::unicode_lower(link.abs_href.empty() ? link.href : link.abs_href);
    if (key.empty() || !seen.insert(std::move(key)).second) continue;
    links.push_back(std::move(link));
  }
  return links;
}

std::variant<import::ImportSummary, std::string> run_pq_import(app::AppHandle& app, std::uint64_t job_id,
                                                               const CancelFlag& cancel,
                                                               const sites::PqHousekeepingSettings& settings,
                                                               PqPageDriver& driver, const PqTiming& timing) {
  if (!app::get_browser_state(app) || !app::get_app_state(app))
    return std::string("Datenbank-Sperre fehlgeschlagen");
  try {
    Run run(app, job_id, cancel, settings, driver, timing);
    return run.run();
  } catch (const RunCancelled&) {
    return std::string(kCancelled);
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

}  // namespace trevanto::automations

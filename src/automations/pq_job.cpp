// The pocket-query job's frame: commands, job slot, status event, download waiter and the task.
#include "automations/pq_job.h"

#include <fmt/format.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/app_state.h"
#include "app/browser_log.h"
#include "app/dispatcher.h"
#include "app/error_log.h"
#include "browser/browser_area.h"
#include "browser/browser_tasks.h"
#include "browser/page_script_runner.h"
#include "browser/tab_operations.h"
#include "browser/url.h"
#include "sites/site_addresses.h"
#include "util/error.h"

namespace trevanto::automations {

namespace fs = std::filesystem;

// ---- download waiter ----

struct PqDownloadReceiver::Channel {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<app::PqDownloadResult> messages;
  bool closed = false;
};

namespace {

// The sending end: the channel closes when the last copy of the waiter's send function is gone.
struct Sender {
  explicit Sender(std::shared_ptr<PqDownloadReceiver::Channel> c) : channel(std::move(c)) {}
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  std::shared_ptr<PqDownloadReceiver::Channel> channel;
  ~Sender() {
    {
      std::lock_guard lock(channel->mutex);
      channel->closed = true;
    }
    channel->ready.notify_all();
  }
  void send(app::PqDownloadResult result) const {
    {
      std::lock_guard lock(channel->mutex);
      channel->messages.push_back(std::move(result));
    }
    channel->ready.notify_all();
  }
};

std::atomic<std::uint64_t> next_pq_job_id{1};

const char* flag(bool value) { return value ? "true" : "false"; }

// The real browser: the page-script runner and the tab navigation.
class BrowserPageDriver final : public PqPageDriver {
 public:
  explicit BrowserPageDriver(app::AppHandle& app) : app_(app) {}
  browser::ScriptOutcome run_script(const std::string& label, std::string_view body,
                                    std::uint64_t timeout_ms) override {
    return browser::run_page_script(app_, label, body, timeout_ms);
  }
  void navigate(std::uint64_t tab_id, const std::string& url) override {
    browser::navigate_job_tab(app_, tab_id, url);
  }

 private:
  app::AppHandle& app_;
};

// The address of the pocket-query page on the geocaching site.
std::string pocket_page_url(app::AppHandle& app) {
  std::string base = sites::sites_of(app).geocaching_start;
  while (!base.empty() && base.back() == '/') base.pop_back();
  auto parsed = browser::parse_url(base + "/pocket/");
  if (auto* error = std::get_if<std::string>(&parsed)) fail("Ungültige Pocket-Queries-URL: {}", *error);
  auto url = std::get<browser::Url>(std::move(parsed));
  if (!url.is_http()) throw Error("Ungültige Pocket-Queries-URL: unsupported scheme");
  return url.text();
}

void emit_plain(app::AppHandle& app, std::string_view stage) { emit_pq_status(app, false, stage, 0, 0, ""); }

void start_pq_import(app::AppHandle& app, const sites::PqHousekeepingSettings& given) {
  app::BrowserState* browser_state = app::get_browser_state(app);
  app::AppState* app_state = app::get_app_state(app);
  if (!browser_state || !app_state) throw Error("Datenbank-Sperre fehlgeschlagen");
  sites::PqHousekeepingSettings settings;
  {
    std::lock_guard lock(app_state->mutex);
    sqlite3* db = app::active_connection(app_state->record);
    if (!db) throw Error(std::string(sites::kNoActiveDatabaseLong));
    settings = sites::store_pq_housekeeping_settings(db, given);
  }
  const std::string pocket_url = pocket_page_url(app);
  app::browser_log(
      *browser_state,
      fmt::format("starting Pocket Queries / Housekeeping browser import (include='{}', "
                  "exclude='{}', archive={}, mark={}, move_found={}, delete_found={}, "
                  "exclude_own={}, skip_own_import={})",
                  settings.name_include, settings.name_exclude, flag(settings.archive_missing),
                  flag(settings.mark_missing), flag(settings.move_found_to_db), flag(settings.delete_found),
                  flag(settings.exclude_own_caches), flag(settings.skip_own_caches_on_import)));
  const std::uint64_t job_id = next_pq_job_id.fetch_add(1);
  CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
  emit_pq_status(app, true, "opening", 0, 0, "");
  {
    std::lock_guard lock(browser_state->pq_job_mutex);
    if (browser_state->pq_job) browser_state->pq_job->cancel->store(true);
    app::PqImportJob job;
    job.job_id = job_id;
    job.cancel = cancel;
    browser_state->pq_job = std::move(job);
  }
  bool any_tab = false;
  {
    std::lock_guard lock(browser_state->tabs_mutex);
    any_tab = !browser_state->tabs.tabs.empty();
  }
  auto url = std::get<browser::Url>(browser::parse_url(pocket_url));
  if (any_tab) {
    const browser::JobTab tab = browser::open_job_tab(app, url);
    std::lock_guard lock(browser_state->pq_job_mutex);
    if (browser_state->pq_job && browser_state->pq_job->job_id == job_id) {
      browser_state->pq_job->tab_id = tab.id;
      browser_state->pq_job->own_tab = tab.opened;
    }
  } else {
    browser::set_pending_start_url(*browser_state, url);
  }
  app::AppHandle* handle = &app;
  browser::spawn_thread(
      [handle, job_id, cancel, settings] { run_pq_import_task(*handle, job_id, cancel, settings); });
}

void cancel_pq_import(app::AppHandle& app) {
  app::BrowserState* state = app::get_browser_state(app);
  if (!state) return;
  std::optional<app::PqImportJob> job;
  {
    std::lock_guard lock(state->pq_job_mutex);
    job = std::exchange(state->pq_job, std::nullopt);
  }
  // The flag is set before the waiter closes, so that the run reads the closed channel as a cancellation.
  if (job) job->cancel->store(true);
  clear_pq_download_waiter(*state);
  if (!job) return;
  app::browser_log(*state, "Pocket Queries / Housekeeping import cancelled by user");
  emit_plain(app, "cancelled");
}

}  // namespace

PqDownloadReceiver::Status PqDownloadReceiver::receive(app::PqDownloadResult& out, Millis wait) {
  std::unique_lock lock(channel_->mutex);
  channel_->ready.wait_for(lock, wait, [&] { return !channel_->messages.empty() || channel_->closed; });
  if (!channel_->messages.empty()) {
    out = std::move(channel_->messages.front());
    channel_->messages.pop_front();
    return Status::Received;
  }
  return channel_->closed ? Status::Closed : Status::Empty;
}

PqDownloadReceiver register_pq_download_waiter(app::BrowserState& state, std::uint64_t tab_id) {
  auto channel = std::make_shared<PqDownloadReceiver::Channel>();
  auto sender = std::make_shared<Sender>(channel);
  std::optional<app::PqDownloadWaiter> previous;
  {
    std::lock_guard lock(state.pq_download_waiter_mutex);
    previous = std::exchange(state.pq_download_waiter,
                             app::PqDownloadWaiter{tab_id, [sender](app::PqDownloadResult result) {
                                                     sender->send(std::move(result));
                                                   }});
  }
  return PqDownloadReceiver(channel);
}

void clear_pq_download_waiter(app::BrowserState& state) {
  std::optional<app::PqDownloadWaiter> dropped;
  std::lock_guard lock(state.pq_download_waiter_mutex);
  dropped = std::exchange(state.pq_download_waiter, std::nullopt);
}

bool sleep_cancellable_pq(const std::atomic<bool>& cancel, std::uint64_t ms) {
  std::uint64_t slept = 0;
  while (!cancel.load()) {
    if (slept >= ms) return true;
    const std::uint64_t step = std::min<std::uint64_t>(100, ms - slept);
    std::this_thread::sleep_for(Millis(step));
    slept += step;
    if (slept >= ms) return !cancel.load();
  }
  return false;
}

OrderedJson serialize_housekeeping_result(const HousekeepingResult& r) {
  OrderedJson out = OrderedJson::object();
  out["pqsMatched"] = r.pqs_matched;
  out["pqsDownloaded"] = r.pqs_downloaded;
  out["missingCount"] = r.missing_count;
  out["archivedCount"] = r.archived_count;
  out["markedCount"] = r.marked_count;
  out["markUserField"] = r.mark_user_field ? OrderedJson(*r.mark_user_field) : OrderedJson(nullptr);
  out["markValue"] = r.mark_value ? OrderedJson(*r.mark_value) : OrderedJson(nullptr);
  out["movedFoundCount"] = r.moved_found_count;
  if (r.moved_found_target_name) out["movedFoundTargetName"] = *r.moved_found_target_name;
  out["deletedFoundCount"] = r.deleted_found_count;
  out["skippedOwnCount"] = r.skipped_own_count;
  return out;
}

OrderedJson pq_status_payload(bool active, std::string_view stage, std::uint64_t current_pq_index,
                              std::uint64_t total_pqs, std::string_view current_pq_name,
                              const std::optional<std::string>& error,
                              const std::optional<import::ImportSummary>& summary) {
  OrderedJson out = OrderedJson::object();
  out["active"] = active;
  out["stage"] = std::string(stage);
  out["currentPqIndex"] = current_pq_index;
  out["totalPqs"] = total_pqs;
  out["currentPqName"] = std::string(current_pq_name);
  out["error"] = error ? OrderedJson(*error) : OrderedJson(nullptr);
  out["summary"] = summary ? import::serialize_import_summary(*summary) : OrderedJson(nullptr);
  return out;
}

void emit_pq_status(app::AppHandle& app, bool active, std::string_view stage, std::uint64_t current_pq_index,
                    std::uint64_t total_pqs, std::string_view current_pq_name,
                    const std::optional<std::string>& error,
                    const std::optional<import::ImportSummary>& summary) {
  if (error) app::app_log(kPqLogTag, *error);
  try {
    app.emit(app::kMainWindow, kPqStatusEvent,
             dump_json(pq_status_payload(active, stage, current_pq_index, total_pqs, current_pq_name, error,
                                         summary)));
  } catch (const std::exception&) {
    // A failed emission is ignored.
  }
}

bool is_zip_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    unsigned char head[4] = {};
    in.read(reinterpret_cast<char*>(head), 4);
    if (in.gcount() == 4)
      return head[0] == 0x50 && head[1] == 0x4B &&
             ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
  }
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "zip";
}

void remove_temp_paths(const std::vector<fs::path>& paths) {
  for (const auto& path : paths) {
    std::error_code ignored;
    if (fs::is_directory(path, ignored))
      fs::remove_all(path, ignored);
    else if (fs::exists(fs::symlink_status(path, ignored)))
      fs::remove(path, ignored);
  }
}

void run_pq_import_task(app::AppHandle& app, std::uint64_t job_id, CancelFlag cancel,
                        sites::PqHousekeepingSettings settings) {
  app::BrowserState* state = app::get_browser_state(app);
  if (!state) return;
  std::shared_ptr<PqPageDriver> driver;
  PqTiming timing;
  if (auto* environment = app.states().find<PqJobEnvironment>()) {
    driver = environment->driver;
    timing = environment->timing;
  }
  if (!driver) driver = std::make_shared<BrowserPageDriver>(app);

  std::variant<import::ImportSummary, std::string> outcome;
  try {
    outcome = run_pq_import(app, job_id, cancel, settings, *driver, timing);
  } catch (const std::exception& error) {
    outcome = std::string(error.what());
  }
  clear_pq_download_waiter(*state);
  std::optional<std::uint64_t> own_tab;
  {
    std::lock_guard lock(state->pq_job_mutex);
    if (state->pq_job && state->pq_job->job_id == job_id) {
      if (state->pq_job->own_tab) own_tab = state->pq_job->tab_id;
      state->pq_job.reset();
    }
  }
  if (auto* text = std::get_if<std::string>(&outcome)) {
    if (*text == kCancelled) {
      app::browser_log(*state, "pq import cancelled");
      emit_plain(app, "cancelled");
    } else {
      app::browser_log(*state, fmt::format("pq import error: {}", *text));
      emit_pq_status(app, false, "error", 0, 0, "", *text);
      if (own_tab) browser::close_failed_job_tab(app, *own_tab);
    }
    return;
  }
  const auto& summary = std::get<import::ImportSummary>(outcome);
  app::browser_log(*state, fmt::format("pq import finished: files={} imported={} updated={} warnings={}",
                                       summary.files_processed, summary.imported, summary.updated,
                                       summary.warnings.size()));
  emit_pq_status(app, false, "done", 0, 0, "", std::nullopt, summary);
}

void register_pq_job_commands(app::Dispatcher& dispatcher) {
  const app::Answer null_answer(Json(nullptr));
  dispatcher.add("gc_browser_start_pq_import", app::Mode::Async, [null_answer](app::Call& call) {
    const sites::PqHousekeepingSettings settings = sites::read_pq_housekeeping_settings(call);
    start_pq_import(*call.app, settings);
    return null_answer;
  });
  dispatcher.add("gc_browser_cancel_pq_import", app::Mode::Async, [null_answer](app::Call& call) {
    cancel_pq_import(*call.app);
    return null_answer;
  });
}

}  // namespace trevanto::automations

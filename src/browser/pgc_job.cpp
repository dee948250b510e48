#include "browser/pgc_job.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "app/browser_log.h"
#include "app/error_log.h"
#include "browser/browser_area.h"
#include "browser/browser_tasks.h"
#include "browser/marked_titles.h"
#include "browser/page_load.h"
#include "browser/tab_operations.h"
#include "browser/tab_state.h"
#include "browser/title_messages.h"
#include "browser/url.h"
#include "sites/pgc/pgc_codes.h"
#include "sites/pgc/pgc_scripts.h"
#include "sites/site_addresses.h"
#include "util/error.h"
#include "util/json.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

namespace {

using app::PgcVgpsStage;

std::atomic<std::uint64_t> last_job_id{0};

std::string helpers(app::AppHandle& app) {
  return sites::pgc::helper_block(sites::sites_of(app).geocaching_domain);
}

std::string create_script(app::AppHandle& app, const app::PgcVgpsJob& job) {
  std::string codes = job.batches.empty() ? std::string() : sites::pgc::join_codes(job.batches[0]);
  return sites::pgc::build_pgc_create_script(helpers(app), job.list_name, codes);
}

std::string add_script(app::AppHandle& app, const app::PgcVgpsJob& job) {
  return sites::pgc::build_pgc_add_script(helpers(app), job.batch_index,
                                          sites::pgc::join_codes(job.batches.at(job.batch_index)));
}

// Starts a script in a web view; the framework's error, or a text when there is no window.
std::optional<std::string> eval_in_webview(app::AppHandle& app, const std::string& label,
                                           const std::string& script) {
  app::BrowserViews* views = app.browser_views();
  if (!views) return std::string("Hauptfenster nicht gefunden.");
  return views->eval_script(label, script);
}

bool on_last_batch(const app::PgcVgpsJob& job) { return job.batch_index + 1 >= job.batches.size(); }

constexpr std::string_view kNoTab = "Browser-Tab konnte nicht initialisiert werden.";

// The tab operations wait for the main thread, where the job's failures are seen: on a task of its own.
void close_tab_of_failed_job(app::AppHandle& app, const app::PgcVgpsJob& job) {
  if (!job.own_tab || !job.tab_id) return;
  spawn_task([handle = &app, tab_id = *job.tab_id] { close_failed_job_tab(*handle, tab_id); });
}

// Waits until the job has a tab, or is gone or replaced; a job still without a tab after the bound ends as
// failed, as the other site jobs do.
void watch_pgc_binding(app::AppHandle& app, app::BrowserState& state, std::uint64_t job_id,
                       std::chrono::nanoseconds bound) {
  const auto give_up = std::chrono::steady_clock::now() + bound;
  std::optional<app::PgcVgpsJob> ended;
  for (;;) {
    {
      std::lock_guard slot(state.pgc_job_mutex);
      if (!state.pgc_job || state.pgc_job->job_id != job_id || state.pgc_job->tab_id) return;
      if (std::chrono::steady_clock::now() >= give_up) {
        ended = std::exchange(state.pgc_job, std::nullopt);
        break;
      }
    }
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(std::chrono::milliseconds(50), bound));
  }
  app::browser_log(state, fmt::format("PGC VirtualGPS import: no tab after {} ms",
                                      std::chrono::duration_cast<std::chrono::milliseconds>(bound).count()));
  emit_pgc_status(app, false, "error", *ended, std::string(kNoTab));
}

}  // namespace

std::string_view pgc_stage_name(PgcVgpsStage stage) {
  switch (stage) {
    case PgcVgpsStage::WaitingForHome:
      return "WaitingForHome";
    case PgcVgpsStage::WaitingForVgpsPage:
      return "WaitingForVgpsPage";
    case PgcVgpsStage::CreatingList:
      return "CreatingList";
    case PgcVgpsStage::WaitingAfterCreate:
      return "WaitingAfterCreate";
    case PgcVgpsStage::AddingBatch:
      return "AddingBatch";
    case PgcVgpsStage::RetryingBatch:
      return "RetryingBatch";
    case PgcVgpsStage::WaitingAfterAdd:
      return "WaitingAfterAdd";
    case PgcVgpsStage::OpeningBuildGpx:
      return "OpeningBuildGpx";
  }
  return "WaitingForHome";
}

std::string pgc_status_payload(bool active, std::string_view status, const app::PgcVgpsJob& job,
                               const std::optional<std::string>& error) {
  const std::size_t batches = job.batches.size();
  std::size_t imported = 0;
  if (status == "done") {
    imported = job.total_codes;
  } else if (status != "opening" && status != "creating" && status != "waiting_login") {
    for (std::size_t i = 0; i < std::min(job.batch_index, batches); ++i) imported += job.batches[i].size();
  }
  OrderedJson payload;
  payload["active"] = active;
  payload["stage"] = status;
  payload["listName"] = job.list_name;
  payload["currentBatch"] = std::min(job.batch_index + 1, batches);
  payload["totalBatches"] = batches;
  payload["importedCodes"] = imported;
  payload["totalCodes"] = job.total_codes;
  if (error)
    payload["error"] = *error;
  else
    payload["error"] = nullptr;
  return dump_json(payload);
}

void emit_pgc_status(app::AppHandle& app, bool active, std::string_view status, const app::PgcVgpsJob& job,
                     const std::optional<std::string>& error) {
  if (error) app::app_log("browser.pgc", *error);
  try {
    app.emit(app::kMainWindow, kPgcStatusEvent, pgc_status_payload(active, status, job, error));
  } catch (const std::exception&) {
    // A failed emit is ignored.
  }
}

std::optional<std::string> start_pgc_vgps_import(app::AppHandle& app, const std::string& list_name,
                                                 const std::vector<std::string>& codes) {
  std::vector<std::string> kept = sites::pgc::valid_gc_codes(codes);
  if (kept.empty()) return std::string(sites::pgc::kNoValidCodes);
  const std::string name = sites::pgc::list_name_or_default(list_name);
  auto batches = sites::pgc::code_batches(kept);
  auto parsed = parse_url(sites::sites_of(app).project_gc_start);
  if (auto* error = std::get_if<std::string>(&parsed))
    return fmt::format("Ungültige Project-GC-URL: {}", *error);
  const Url start = std::get<Url>(std::move(parsed));
  app::BrowserState* state = app::get_browser_state(app);
  if (!state) return std::string("Browser ist nicht verfügbar.");

  app::browser_log(*state, fmt::format("starting PGC VirtualGPS import list='{}' total_codes={} batches={}",
                                       name, kept.size(), batches.size()));
  app::PgcVgpsJob job;
  job.list_name = name;
  job.total_codes = kept.size();
  job.batches = std::move(batches);
  job.job_id = ++last_job_id;
  job.stage = PgcVgpsStage::WaitingForHome;
  const std::uint64_t job_id = job.job_id;
  emit_pgc_status(app, true, "opening", job);

  bool any_tab = false;
  {
    std::lock_guard slot(state->pgc_job_mutex);
    state->pgc_job = std::move(job);
    std::lock_guard tabs(state->tabs_mutex);
    any_tab = !state->tabs.tabs.empty();
  }
  if (!any_tab) {
    set_pending_start_url(*state, start);
    app::AppHandle* handle = &app;
    const auto* timeout = app.states().find<PgcBindTimeout>();
    spawn_thread([handle, state, job_id, bound = timeout ? timeout->value : kPgcBindTimeout] {
      watch_pgc_binding(*handle, *state, job_id, bound);
    });
    return std::nullopt;
  }
  JobTab tab;
  try {
    tab = open_job_tab(app, start);
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  std::lock_guard slot(state->pgc_job_mutex);
  // A job that replaced this one meanwhile keeps its own tab.
  if (state->pgc_job && state->pgc_job->job_id == job_id) {
    state->pgc_job->tab_id = tab.id;
    state->pgc_job->own_tab = tab.opened;
  }
  return std::nullopt;
}

void cancel_pgc_vgps_import(app::AppHandle& app) {
  app::BrowserState* state = app::get_browser_state(app);
  if (!state) return;
  std::optional<app::PgcVgpsJob> job;
  {
    std::lock_guard slot(state->pgc_job_mutex);
    job = std::exchange(state->pgc_job, std::nullopt);
  }
  if (!job) return;
  app::browser_log(*state, "PGC VirtualGPS import cancelled by user");
  if (job->tab_id) {
    std::optional<std::string> label;
    {
      std::lock_guard tabs(state->tabs_mutex);
      for (const auto& tab : state->tabs.tabs)
        if (tab.id == *job->tab_id) label = tab.label;
    }
    if (label) eval_in_webview(app, *label, std::string(sites::pgc::pgc_cancel_script()));
  }
  emit_pgc_status(app, false, "cancelled", *job);
}

void end_pgc_job_for_exit(app::BrowserState& state) {
  std::lock_guard slot(state.pgc_job_mutex);
  if (state.pgc_job && !state.pgc_job->tab_id) state.pgc_job.reset();
}

void handle_pgc_page_load(app::AppHandle& app, std::uint64_t tab_id, const std::string& label, bool started,
                          const std::string& url_text) {
  app::BrowserState* state = app::get_browser_state(app);
  if (!state) return;
  std::optional<std::string> script;
  std::optional<app::PgcVgpsJob> done;
  {
    std::lock_guard slot(state->pgc_job_mutex);
    if (!state->pgc_job || state->pgc_job->tab_id != tab_id) return;
    app::PgcVgpsJob& job = *state->pgc_job;
    if (started) {
      if (job.stage == PgcVgpsStage::CreatingList) job.stage = PgcVgpsStage::WaitingForVgpsPage;
      if (job.stage == PgcVgpsStage::AddingBatch) job.stage = PgcVgpsStage::RetryingBatch;
      return;
    }
    auto url = try_parse_url(url_text);
    if (!url || !is_project_gc_url(*url, sites::sites_of(app))) return;
    const bool on_vgps = util::ascii_lower(url->path).starts_with("/user/virtualgps");
    app::browser_log(
        *state,
        fmt::format("tab={} pgc page_load finished stage={} on_vgps={} chunk={}/{} url={}", tab_id,
                    pgc_stage_name(job.stage), on_vgps, job.batch_index + 1, job.batches.size(), url_text));
    switch (job.stage) {
      case PgcVgpsStage::WaitingForHome:
      case PgcVgpsStage::WaitingForVgpsPage:
      case PgcVgpsStage::CreatingList:
        if (on_vgps) {
          job.stage = PgcVgpsStage::CreatingList;
          job.batch_index = 0;
          script = create_script(app, job);
        } else {
          job.stage = PgcVgpsStage::WaitingForHome;
          script = sites::pgc::build_pgc_home_script(helpers(app));
        }
        break;
      case PgcVgpsStage::WaitingAfterCreate:
      case PgcVgpsStage::WaitingAfterAdd: {
        const bool after_create = job.stage == PgcVgpsStage::WaitingAfterCreate;
        const bool last = after_create ? job.batches.size() < 2 : on_last_batch(job);
        if (!on_vgps) {
          if (last) done = std::exchange(state->pgc_job, std::nullopt);
          break;
        }
        if (last) {
          job.stage = PgcVgpsStage::OpeningBuildGpx;
          script = sites::pgc::build_pgc_build_script(helpers(app));
        } else {
          job.batch_index = after_create ? 1 : job.batch_index + 1;
          job.stage = PgcVgpsStage::AddingBatch;
          emit_pgc_status(app, true, "adding", job);
          script = add_script(app, job);
        }
        break;
      }
      case PgcVgpsStage::AddingBatch:
      case PgcVgpsStage::RetryingBatch:
        if (on_vgps) {
          job.stage = PgcVgpsStage::AddingBatch;
          emit_pgc_status(app, true, "adding", job);
          script = add_script(app, job);
        }
        break;
      case PgcVgpsStage::OpeningBuildGpx:
        if (on_vgps)
          script = sites::pgc::build_pgc_build_script(helpers(app));
        else
          done = std::exchange(state->pgc_job, std::nullopt);
        break;
    }
  }
  if (done) emit_pgc_status(app, false, "done", *done);
  if (script) {
    if (auto error = eval_in_webview(app, label, *script))
      app::browser_log(*state, fmt::format("tab={} pgc eval error: {}", tab_id, *error));
  }
}

void apply_pgc_message(app::AppHandle& app, app::BrowserState& state, std::optional<app::PgcVgpsJob>& slot,
                       const std::string& kind, const std::optional<std::string>& detail) {
  if (!slot) return;
  app::PgcVgpsJob& job = *slot;
  if (kind == "clicked_vgps") {
    job.stage = PgcVgpsStage::WaitingForVgpsPage;
    emit_pgc_status(app, true, "opening", job);
  } else if (kind == "not_logged_in") {
    job.stage = PgcVgpsStage::WaitingForHome;
    emit_pgc_status(app, true, "waiting_login", job);
  } else if (kind == "creating_list") {
    if (job.stage == PgcVgpsStage::CreatingList) emit_pgc_status(app, true, "creating", job);
  } else if (kind == "submitted_create" || kind == "submitted_add") {
    const bool create = kind == "submitted_create";
    job.stage = create ? PgcVgpsStage::WaitingAfterCreate : PgcVgpsStage::WaitingAfterAdd;
    emit_pgc_status(app, true, create ? "creating" : "adding", job);
    // The step sleeps before it takes the slot, which the caller releases right after this returns.
    spawn_pgc_submit_followup(app, job.job_id, job.batch_index);
  } else if (kind == "opened_build_gpx") {
    app::PgcVgpsJob ended = std::move(job);
    slot.reset();
    app::browser_log(state, fmt::format("tab={} pgc import finished & build-gpx triggered list='{}' total={} "
                                        "detail={}",
                                        ended.tab_id.value_or(0), ended.list_name, ended.total_codes,
                                        debug_option(detail)));
    emit_pgc_status(app, false, "done", ended);
  } else if (kind == "error") {
    app::PgcVgpsJob ended = std::move(job);
    slot.reset();
    emit_pgc_status(app, false, "error", ended,
                    detail ? *detail : std::string("Project-GC-Import fehlgeschlagen."));
    close_tab_of_failed_job(app, ended);
  }
}

void spawn_pgc_submit_followup(app::AppHandle& app, std::uint64_t job_id, std::size_t batch_index) {
  app::AppHandle* handle = &app;
  // The step runs on the main thread, where the tab's scripts are evaluated: its check of the job and its
  // script then come in one piece, and a cancel that takes the job meanwhile sends its script after it.
  auto step = [handle, job_id, batch_index] {
    auto run = [handle, job_id, batch_index] { run_pgc_post_submit_step(*handle, job_id, batch_index); };
    if (app::BrowserViews* views = handle->browser_views())
      views->post_to_main(run);
    else
      run();
  };
  if (auto* followups = app.states().find<PgcFollowups>()) {
    followups->take(step);
    return;
  }
  spawn_thread([step] {
    std::this_thread::sleep_for(kPgcFollowupDelay);
    step();
  });
}

void run_pgc_post_submit_step(app::AppHandle& app, std::uint64_t job_id, std::size_t batch_index) {
  app::BrowserState* state = app::get_browser_state(app);
  if (!state) return;
  std::string label;
  std::string script;
  std::uint64_t tab_id = 0;
  std::size_t new_index = 0;
  bool build = false;
  {
    std::lock_guard slot(state->pgc_job_mutex);
    if (!state->pgc_job) return;
    app::PgcVgpsJob& job = *state->pgc_job;
    if (!job.tab_id || job.job_id != job_id || job.batch_index != batch_index) return;
    if (job.stage != PgcVgpsStage::WaitingAfterCreate && job.stage != PgcVgpsStage::WaitingAfterAdd) return;
    tab_id = *job.tab_id;
    {
      std::lock_guard tabs(state->tabs_mutex);
      auto it = std::find_if(state->tabs.tabs.begin(), state->tabs.tabs.end(),
                             [&](const app::BrowserTab& tab) { return tab.id == tab_id; });
      // A tab that is loading: the end of the load moves the job on.
      if (it == state->tabs.tabs.end() || it->loading) return;
      label = it->label;
    }
    if (!on_last_batch(job)) {
      job.batch_index += 1;
      job.stage = PgcVgpsStage::AddingBatch;
      new_index = job.batch_index;
      emit_pgc_status(app, true, "adding", job);
      script = add_script(app, job);
    } else {
      job.stage = PgcVgpsStage::OpeningBuildGpx;
      build = true;
      script = sites::pgc::build_pgc_build_script(helpers(app));
    }
  }
  app::BrowserViews* views = app.browser_views();
  if (!views || !views->has_view(label)) return;
  if (!build) {
    app::browser_log(
        *state, fmt::format("tab={} pgc dispatching add batch idx={} (2s post-submit)", tab_id, new_index));
    if (auto error = views->eval_script(label, script))
      app::browser_log(*state, fmt::format("tab={} pgc eval error: {}", tab_id, *error));
    return;
  }
  app::browser_log(*state, fmt::format("tab={} pgc all batches submitted; waiting 2s and opening "
                                       "#vgps-menu-build-gpx",
                                       tab_id));
  if (auto error = views->eval_script(label, script)) {
    app::browser_log(*state, fmt::format("tab={} pgc eval error (build-gpx): {}", tab_id, *error));
    std::optional<app::PgcVgpsJob> ended;
    {
      std::lock_guard slot(state->pgc_job_mutex);
      // Only this job ends; one that replaced it meanwhile goes on.
      if (state->pgc_job && state->pgc_job->job_id == job_id)
        ended = std::exchange(state->pgc_job, std::nullopt);
    }
    if (ended) emit_pgc_status(app, false, "done", *ended);
  }
}

void end_pgc_job_unreachable(app::AppHandle& app, std::uint64_t tab_id, const std::string& text) {
  app::BrowserState* state = app::get_browser_state(app);
  if (!state) return;
  std::optional<app::PgcVgpsJob> ended;
  {
    std::lock_guard slot(state->pgc_job_mutex);
    if (!state->pgc_job || state->pgc_job->tab_id != tab_id) return;
    ended = std::exchange(state->pgc_job, std::nullopt);
  }
  emit_pgc_status(app, false, "error", *ended, text);
  close_tab_of_failed_job(app, *ended);
}

void install_pgc_job_hooks() {
  set_pgc_message_hook(apply_pgc_message);
  set_pgc_page_load_hook(handle_pgc_page_load);
  set_pgc_load_failed_hook(end_pgc_job_unreachable);
}

void register_pgc_commands(app::Dispatcher& dispatcher) {
  using app::Call;
  using app::Mode;
  const app::Answer null_answer(Json(nullptr));
  dispatcher.add("gc_browser_start_pgc_vgps_import", Mode::Async, [null_answer](Call& call) {
    std::string list_name = app::arg_text(call, "listName");
    std::vector<std::string> codes = app::arg_text_list(call, "gcCodes");
    app::arg_state<app::BrowserState>(call, "BrowserState");
    if (auto error = start_pgc_vgps_import(*call.app, list_name, codes)) throw Error(*error);
    return null_answer;
  });
  dispatcher.add("gc_browser_cancel_pgc_vgps_import", Mode::Async, [null_answer](Call& call) {
    app::arg_state<app::BrowserState>(call, "BrowserState");
    cancel_pgc_vgps_import(*call.app);
    return null_answer;
  });
}

}  // namespace trevanto::browser

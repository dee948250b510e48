// The Project-GC VirtualGPS job: in one browser tab it reaches the user's VirtualGPS page, creates a list
// with the first 1000 codes, adds the rest 1000 at a time and presses the build control. It has no thread
// of its own: page loads of its tab, the scripts' "__TRVN_PGC__:" title messages and a follow-up step after
// each submitted form move it on, and "gc-browser-pgc-status" tells the page where it stands.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "app/dispatcher.h"
#include "app/managed_states.h"

namespace trevanto::browser {

// How long the job waits after a submitted form before its follow-up step.
inline constexpr std::chrono::milliseconds kPgcFollowupDelay{2500};
// How long a job may wait for a tab (the browser hidden or never placed) before it ends as failed.
inline constexpr std::chrono::milliseconds kPgcBindTimeout{20000};

// Registered in the app's states, it takes each follow-up step in place of the thread that runs it after
// kPgcFollowupDelay (the test runners run the steps when they choose). take() is called with the job's lock
// held: it only keeps the step or hands it on.
class PgcFollowups {
 public:
  virtual ~PgcFollowups() = default;
  virtual void take(std::function<void()> step) = 0;
};

// Registered in the app's states, it replaces kPgcBindTimeout (tests shorten the wait for a tab).
struct PgcBindTimeout {
  std::chrono::nanoseconds value = kPgcBindTimeout;
};

inline constexpr std::string_view kPgcStatusEvent = "gc-browser-pgc-status";

std::string_view pgc_stage_name(app::PgcVgpsStage stage);

// The status payload: active, stage, listName, currentBatch, totalBatches, importedCodes, totalCodes, error.
std::string pgc_status_payload(bool active, std::string_view status, const app::PgcVgpsJob& job,
                               const std::optional<std::string>& error);
// Sends the status to the main window; an error text also goes to the error log under "browser.pgc".
void emit_pgc_status(app::AppHandle& app, bool active, std::string_view status, const app::PgcVgpsJob& job,
                     const std::optional<std::string>& error = std::nullopt);

// Starts a job (replacing any job in the slot); nullopt on success, otherwise the error text. Worker thread.
std::optional<std::string> start_pgc_vgps_import(app::AppHandle& app, const std::string& list_name,
                                                 const std::vector<std::string>& codes);
// Takes the job out, silences its scripts and reports "cancelled"; nothing without a job.
void cancel_pgc_vgps_import(app::AppHandle& app);
// Ends a job that is still waiting for its tab without a status (the process ends).
void end_pgc_job_for_exit(app::BrowserState& state);

// The page-load entry (main thread): acts only when the job is bound to this tab.
void handle_pgc_page_load(app::AppHandle& app, std::uint64_t tab_id, const std::string& label, bool started,
                          const std::string& url);
// The job's tab could not load its page (main thread): the job ends with `text` as its error.
void end_pgc_job_unreachable(app::AppHandle& app, std::uint64_t tab_id, const std::string& text);
// One message of the job's tab, with the slot's lock held by the caller.
void apply_pgc_message(app::AppHandle& app, app::BrowserState& state, std::optional<app::PgcVgpsJob>& slot,
                       const std::string& kind, const std::optional<std::string>& detail);

// Runs run_pgc_post_submit_step on the main thread after the follow-up delay and returns at once.
void spawn_pgc_submit_followup(app::AppHandle& app, std::uint64_t job_id, std::size_t batch_index);
// The next add or the build script, unless a page load moved the job on.
void run_pgc_post_submit_step(app::AppHandle& app, std::uint64_t job_id, std::size_t batch_index);

// Hands the title channel's messages and the page-load handler's events (loads and failures) to the job.
void install_pgc_job_hooks();

// gc_browser_start_pgc_vgps_import and gc_browser_cancel_pgc_vgps_import.
void register_pgc_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::browser

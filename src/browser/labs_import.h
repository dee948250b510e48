// The found-Adventure-Labs import: a job in the browser state's labs slot whose worker drives one tab
// through the geocaching site and the Adventure Lab log pages, reads the found stages page by page and
// saves them; its status event "gc-browser-labs-status"; the commands that start and cancel it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "app/dispatcher.h"
#include "app/managed_states.h"
#include "browser/script_answers.h"
#include "browser/url.h"

namespace trevanto::browser {

inline constexpr std::string_view kLabsCancelled = "CANCELLED";
inline constexpr std::string_view kLabsStatusEvent = "gc-browser-labs-status";

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Every pause, poll and deadline of the run, in milliseconds; the defaults are the product's.
struct LabsTiming {
  std::uint64_t bind_timeout = 20000;
  std::uint64_t poll = 100;  // the bind loop and the tab waits poll every poll + poll_extra
  std::uint64_t poll_extra = 20;
  std::uint64_t login_timeout = 300000;
  std::uint64_t page_timeout = 180000;
  std::uint64_t user_tab_wait = 30000;
  std::uint64_t page_tab_wait = 15000;
  std::uint64_t loading_tab_wait = 20000;
  std::uint64_t after_tab_wait = 2000;
  std::uint64_t retry = 1500;
  std::uint64_t step_gap_first = 100;
  std::uint64_t step_gap_second = 50;
  std::uint64_t after_assign = 1500;
  std::uint64_t content_limit = 15000;
  std::uint64_t content_poll = 600;
  std::uint64_t content_settle = 5000;
  std::uint64_t before_picker = 1000;
  std::uint64_t after_picker = 2000;
  std::uint64_t size_poll = 450;
  std::uint64_t size_no_next = 1200;
  std::uint64_t reread = 500;
  std::uint64_t before_click = 2000;
  std::uint64_t after_click = 2000;
  int max_rereads = 12;
  std::uint64_t max_pages = 500;
};

struct LabsTabInfo {
  std::string label;
  std::string url;
  bool loading = false;
  std::optional<std::string> unreachable;  // the page could not be fetched: the text the run ends with
};

// What the run needs of the browser. The product's driver works on the app's tabs and web views; tests
// put a scripted one in its place.
class LabsDriver {
 public:
  virtual ~LabsDriver() = default;
  virtual std::optional<LabsTabInfo> find_tab(std::uint64_t tab_id) = 0;
  virtual ScriptOutcome run_script(const std::string& label, std::string_view body,
                                   std::uint64_t timeout_ms) = 0;
  virtual std::size_t tab_count() = 0;
  // The tab operations throw Error with their German text.
  virtual std::uint64_t open_new_tab(const Url& url) = 0;
  virtual void close_tab(std::uint64_t tab_id) = 0;
  virtual void navigate(std::uint64_t tab_id, const std::string& url) = 0;
  // Evaluates a script in the web view without awaiting it; false when there is no such view.
  virtual bool eval(const std::string& label, const std::string& script) = 0;
};

std::unique_ptr<LabsDriver> make_app_labs_driver(app::AppHandle& app);

// Registered in the app's states, it replaces the product's driver and timing of the runs the start
// command launches (tests and benchmarks).
struct LabsRunEnvironment {
  std::function<std::unique_ptr<LabsDriver>(app::AppHandle&)> driver;
  LabsTiming timing;
};

struct LabsStatus {
  bool active = false;
  std::string stage;
  std::uint64_t pages_visited = 0;
  std::uint64_t scraped = 0;
  std::uint64_t imported = 0;
  std::uint64_t skipped = 0;
  std::optional<std::string> error;
};

// The event's JSON text: active, stage, pagesVisited, scrapedCount, importedCount, skippedCount, error.
std::string labs_status_payload(const LabsStatus& status);
// Writes an error to the error log under "browser.labs", then emits the status to the window "main".
void emit_labs_status(app::AppHandle& app, const LabsStatus& status);

// Sleeps in slices of at most 100 ms; false as soon as the flag is found set before a slice.
bool sleep_cancellable(const std::atomic<bool>& cancel, std::uint64_t ms);

std::optional<LabsTabInfo> find_browser_tab(app::BrowserState& state, std::uint64_t tab_id);

struct ReadyTab {
  std::string label;
  std::string url;
};
// Waits until the tab has shown a loaded address other than "about:blank" at three polls in a row, or the
// time-out passed (no error). Throws Error "CANCELLED" or "Der Browser-Tab wurde geschlossen.".
ReadyTab wait_for_tab_ready(app::BrowserState& state, LabsDriver& driver, std::uint64_t tab_id,
                            const std::atomic<bool>& cancel, std::uint64_t timeout_ms,
                            const LabsTiming& timing);

struct LabsRunResult {
  std::uint64_t pages_visited = 0;
  std::uint64_t scraped = 0;
  std::uint64_t imported = 0;
  std::uint64_t skipped = 0;
};

// The worker. Throws Error: "CANCELLED" for a cancelled run, else the German text of the failure.
LabsRunResult run_labs_import(app::AppHandle& app, std::uint64_t job_id, const CancelFlag& cancel,
                              LabsDriver& driver, const LabsTiming& timing);

// Runs the worker, clears the slot when it still holds the job and sends the last status.
void run_labs_import_task(app::AppHandle& app, std::uint64_t job_id, const CancelFlag& cancel);

// Sets the cancel flag of the job in the slot, without a status (the process is ending).
void cancel_labs_job_for_exit(app::BrowserState& state);

void register_labs_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::browser

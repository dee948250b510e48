// The pocket-query job: fetches the user's ready pocket queries through a browser tab, imports their GPX
// files into the active database and runs the configured housekeeping. The start and cancel commands, the
// job slot and its cancel flag, the download waiter, the status event "gc-browser-pq-status", and the run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/app_handle.h"
#include "app/managed_states.h"
#include "browser/script_answers.h"
#include "import/import_summary.h"
#include "sites/pq/pq_housekeeping.h"
#include "sites/pq/pq_settings.h"
#include "util/json.h"

namespace trevanto::app {
class Dispatcher;
}

namespace trevanto::automations {

inline constexpr std::string_view kPqStatusEvent = "gc-browser-pq-status";
inline constexpr std::string_view kCancelled = "CANCELLED";
inline constexpr std::string_view kPqLogTag = "browser.pq";

using CancelFlag = std::shared_ptr<std::atomic<bool>>;
using Millis = std::chrono::milliseconds;

// Every wait and time-out of a run. Tests replace it with short values.
struct PqTiming {
  Millis bind_timeout{20000};
  Millis tab_check_pause{120};
  Millis ready_wait_limit{25000};
  Millis before_probe{1200};
  Millis retry_pause{1500};
  Millis before_navigate{150};
  Millis login_timeout{300000};
  Millis panel_check_pause{500};
  Millis panel_wait_limit{25000};
  Millis panel_settle{4000};
  Millis before_links{700};
  Millis download_timeout{90000};
  Millis between_pqs{800};
  Millis receive_wait{250};
  std::uint64_t probe_script_ms = 12000;
  std::uint64_t tab_click_script_ms = 10000;
  std::uint64_t panel_script_ms = 10000;
  std::uint64_t links_script_ms = 15000;
  std::uint64_t click_link_script_ms = 10000;
};

// How a run reaches its tab's page: the real browser, or a fake in tests.
class PqPageDriver {
 public:
  virtual ~PqPageDriver() = default;
  // Runs a script body in the tab whose web view has `label`.
  virtual browser::ScriptOutcome run_script(const std::string& label, std::string_view body,
                                            std::uint64_t timeout_ms) = 0;
  // Loads an address into the tab; throws Error with the German text.
  virtual void navigate(std::uint64_t tab_id, const std::string& url) = 0;
};

// A managed state that replaces the page driver and the timing of every run started after it is
// registered (tests).
struct PqJobEnvironment {
  std::shared_ptr<PqPageDriver> driver;
  PqTiming timing;
};

struct HousekeepingResult {
  std::uint64_t pqs_matched = 0;
  std::uint64_t pqs_downloaded = 0;
  std::uint64_t missing_count = 0;
  std::uint64_t archived_count = 0;
  std::uint64_t marked_count = 0;
  std::optional<std::uint8_t> mark_user_field;
  std::optional<std::string> mark_value;
  std::uint64_t moved_found_count = 0;
  std::optional<std::string> moved_found_target_name;
  std::uint64_t deleted_found_count = 0;
  std::uint64_t skipped_own_count = 0;
};

OrderedJson serialize_housekeeping_result(const HousekeepingResult& result);

// The status payload with its keys in order.
OrderedJson pq_status_payload(bool active, std::string_view stage, std::uint64_t current_pq_index,
                              std::uint64_t total_pqs, std::string_view current_pq_name,
                              const std::optional<std::string>& error,
                              const std::optional<import::ImportSummary>& summary);

// Writes an error to the error log under "browser.pq" first, then sends the status to the window "main".
void emit_pq_status(app::AppHandle& app, bool active, std::string_view stage, std::uint64_t current_pq_index,
                    std::uint64_t total_pqs, std::string_view current_pq_name,
                    const std::optional<std::string>& error = std::nullopt,
                    const std::optional<import::ImportSummary>& summary = std::nullopt);

// Sleeps in steps of at most 100 ms with a flag check before each; false as soon as the flag is seen set.
bool sleep_cancellable_pq(const std::atomic<bool>& cancel, std::uint64_t ms);

// The receiving end of the download waiter's channel.
class PqDownloadReceiver {
 public:
  struct Channel;
  explicit PqDownloadReceiver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  enum class Status { Received, Empty, Closed };
  // Waits at most `wait` for a result.
  Status receive(app::PqDownloadResult& out, Millis wait = Millis(250));

 private:
  std::shared_ptr<Channel> channel_;
};

PqDownloadReceiver register_pq_download_waiter(app::BrowserState& state, std::uint64_t tab_id);
void clear_pq_download_waiter(app::BrowserState& state);

// Whether the file is a ZIP archive by its first four bytes, or by a "zip" extension when it has fewer.
bool is_zip_file(const std::filesystem::path& path);

// Removes files and folders, ignoring every failure.
void remove_temp_paths(const std::vector<std::filesystem::path>& paths);

// Links as the links script answered them: trimmed, deduplicated by the lower-cased resolved address
// (else href), empty ones dropped.
std::vector<sites::PqLink> read_pq_links(const Json& value);

// The run: an ImportSummary, or the error text ("CANCELLED" when the flag stopped it).
std::variant<import::ImportSummary, std::string> run_pq_import(app::AppHandle& app, std::uint64_t job_id,
                                                               const CancelFlag& cancel,
                                                               const sites::PqHousekeepingSettings& settings,
                                                               PqPageDriver& driver, const PqTiming& timing);

// The job's task: the run, then the slot emptied and the final status sent.
void run_pq_import_task(app::AppHandle& app, std::uint64_t job_id, CancelFlag cancel,
                        sites::PqHousekeepingSettings settings);

// gc_browser_start_pq_import, gc_browser_cancel_pq_import.
void register_pq_job_commands(app::Dispatcher& dispatcher);

}  // namespace trevanto::automations

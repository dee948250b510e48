// The managed states besides AppState, as the setup steps create them: the in-app browser's state, the
// reply channels of waiting macro dialogs and the cancel flag of the elevation commands.
// Their subsystems add the fields they own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/json.h"

namespace trevanto::app {

// Where the browser area lies over the main window, as last given by the page.
struct BrowserLayout {
  bool visible = false;
  double top_offset = 0;  // logical pixels from the top of the main window's content
};

// Values that the page scripts scraped from a cache page, with the code of the page they came from.
struct PagePersonalNoteSnapshot {
  std::string personal_note;  // trimmed, never empty
  std::optional<std::string> gc_code;
};

struct PageFavoriteSnapshot {
  std::optional<std::string> gc_code;
  std::int64_t favorite_points = 0;
};

struct BrowserTab {
  std::string label;                          // the label of the tab's web view: "gc-browser-tab-" + id
  std::string url;                            // normalised address text
  std::string title;                          // what the tab strip shows
  std::optional<std::string> quick_add_kind;  // "list" or "cache"
  std::optional<std::string> gc_code;
  std::optional<PagePersonalNoteSnapshot> personal_note_snapshot;
  std::optional<PageFavoriteSnapshot> favorite_snapshot;
  std::uint64_t id = 0;
  bool loading = true;
  bool has_gpx_download = false;
  // The address that could not be loaded at all (no connection, an unknown host, a refused connection)
  // with the engine's text; cleared when the tab starts loading another address.
  struct LoadFailure {
    std::string url;
    std::string error;
    std::string language;  // of the interface when it failed: the jobs' texts about it are in that one
  };
  std::optional<LoadFailure> load_failure;
};

// The tab list, guarded by BrowserState::tabs_mutex (the tab lock).
struct BrowserTabs {
  std::optional<std::uint64_t> active_tab_id;  // empty exactly when `tabs` is empty
  std::vector<BrowserTab> tabs;                // creation order
  std::uint64_t next_tab_id = 1;               // each new tab takes this value and raises it by one
};

enum class BrowserDownloadKind { Gpx, Zip, Csv };

// What the request phase of a download remembers for its finish phase, keyed by the target path.
struct PendingDownload {
  std::string file_name;  // the download's name as the page shows it
  std::uint64_t tab_id = 0;
  bool auto_import = false;
  bool pq_captured = false;
  BrowserDownloadKind kind = BrowserDownloadKind::Gpx;
};

// The outcome of a download captured for the pocket-query job.
struct PqDownloadResult {
  std::string file_name;
  std::optional<std::filesystem::path> path;
  bool success = false;
};

// The pocket-query job's one-shot download waiter: the tab it watches and where the result goes.
struct PqDownloadWaiter {
  std::uint64_t tab_id = 0;
  std::function<void(PqDownloadResult)> send;  // a send to a receiver that is gone is dropped
};

// One message on a page-script run's reply channel: the joined result text, or an error text that
// becomes the run's result unchanged.
struct ScriptReplyMessage {
  bool is_error = false;
  std::string text;
};

// A page-script run waiting for its result, filled chunk by chunk from the tab's title messages.
struct PendingScriptResult {
  std::function<void(ScriptReplyMessage)> reply;
  std::vector<std::optional<std::string>> chunks;
  std::uint64_t total = 0;
  std::uint64_t tab_id = 0;  // chunks count only from this tab
};

// The Project-GC VirtualGPS job's stages.
enum class PgcVgpsStage {
  WaitingForHome,
  WaitingForVgpsPage,
  CreatingList,
  WaitingAfterCreate,
  AddingBatch,
  RetryingBatch,
  WaitingAfterAdd,
  OpeningBuildGpx,
};

struct PgcVgpsJob {
  std::optional<std::uint64_t> tab_id;  // none until a tab is bound
  bool own_tab = false;                 // the tab was opened for the job: it closes when the job fails
  std::string list_name;
  std::vector<std::vector<std::string>> batches;  // codes in batches of 1000
  std::uint64_t job_id = 0;
  std::size_t batch_index = 0;
  std::size_t total_codes = 0;
  PgcVgpsStage stage = PgcVgpsStage::WaitingForHome;
};

// The Adventure Lab and pocket-query jobs: the tab they drive and the cancel flag shared with the worker.
struct LabsImportJob {
  std::uint64_t job_id = 0;
  std::optional<std::uint64_t> tab_id;
  bool own_tab = false;  // as PgcVgpsJob::own_tab
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

struct PqImportJob {
  std::uint64_t job_id = 0;
  std::optional<std::uint64_t> tab_id;
  bool own_tab = false;  // as PgcVgpsJob::own_tab
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// The lock of the tab operations: held for a whole operation across its waits, one holder at a time,
// waiters served in the order of arrival. Taken on worker threads only, never on the main thread.
class TabOpLock {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }
  void unlock() {
    {
      std::lock_guard guard(mutex_);
      ++serving_;
    }
    turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

// The state that the in-app browser and the site automations share. Each group sits behind its own
// lock; no two of these locks are held at once, and `tab_op_lock` comes before any of them.
struct BrowserState {
  // Fixed at setup; read without a lock.
  std::filesystem::path downloads_dir;   // data folder / "browser_downloads"
  std::filesystem::path debug_log_path;  // data folder / "browser_debug.log"

  std::mutex pending_downloads_mutex;
  std::unordered_map<std::string, PendingDownload> pending_downloads;  // by target path

  std::mutex layout_mutex;
  BrowserLayout layout;

  std::mutex pending_start_url_mutex;
  std::optional<std::string> pending_start_url;  // a parsed address in its normalised text form

  std::mutex tabs_mutex;
  BrowserTabs tabs;

  std::mutex quick_add_mutex;
  std::optional<std::pair<std::uint64_t, std::chrono::steady_clock::time_point>> quick_add;

  std::mutex pgc_job_mutex;
  std::optional<PgcVgpsJob> pgc_job;

  std::mutex labs_job_mutex;
  std::optional<LabsImportJob> labs_job;

  std::mutex pq_job_mutex;
  std::optional<PqImportJob> pq_job;

  std::mutex pq_download_waiter_mutex;
  std::optional<PqDownloadWaiter> pq_download_waiter;

  std::mutex pending_script_results_mutex;
  std::unordered_map<std::uint64_t, PendingScriptResult> pending_script_results;

  TabOpLock tab_op_lock;
};

// The page's answer to one macro dialog.
struct MacroUiResponse {
  std::string button;
  std::map<std::string, Json> values;
  bool cancelled = false;
};

// Reply channels of the macro dialogs that wait for the page, by request id. Dropping a promise without
// an answer makes the waiting run fail as an unexpectedly closed dialog.
struct MacroUiState {
  std::mutex mutex;
  std::map<std::string, std::promise<MacroUiResponse>> pending;  // only while mutex is held
};

// Answers every waiting macro dialog as cancelled (the main window is closing).
inline void cancel_waiting_macro_dialogs(MacroUiState& state) {
  std::map<std::string, std::promise<MacroUiResponse>> waiting;
  {
    std::lock_guard lock(state.mutex);
    waiting.swap(state.pending);
  }
  for (auto& [id, reply] : waiting) {
    MacroUiResponse cancelled;
    cancelled.button = "cancel";
    cancelled.cancelled = true;
    try {
      reply.set_value(std::move(cancelled));
    } catch (const std::future_error&) {
      // Answered already.
    }
  }
}

struct ElevationFetchState {
  std::atomic<bool> cancel{false};
};

}  // namespace trevanto::app

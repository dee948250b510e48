// The managed states besides AppState, as the setup steps create them: the in-app browser's state, the
// reply channels of waiting macro dialogs and the cancel flag of the elevation commands.
// Their subsystems add the fields they own.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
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
  std::string note;
  std::optional<std::string> gc_code;
};

struct PageFavoriteSnapshot {
  std::optional<std::string> gc_code;
  std::int64_t favorite_points = 0;
};

struct BrowserTab {
  std::uint64_t id = 0;
  std::string label;  // the label of the tab's web view
  std::optional<PagePersonalNoteSnapshot> personal_note_snapshot;
  std::optional<PageFavoriteSnapshot> favorite_snapshot;
};

struct BrowserTabs {
  std::vector<BrowserTab> tabs;
  std::optional<std::uint64_t> active_id;
  std::uint64_t next_id = 1;  // each new tab takes this value and raises it by one
};

struct BrowserState {
  // Fixed at setup; read without a lock.
  std::filesystem::path downloads_dir;   // data folder / "browser_downloads"
  std::filesystem::path debug_log_path;  // data folder / "browser_debug.log"

  std::mutex layout_mutex;
  BrowserLayout layout;  // only while layout_mutex is held

  std::mutex tabs_mutex;
  BrowserTabs tabs;  // only while tabs_mutex is held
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

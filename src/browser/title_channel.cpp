#include "browser/title_channel.h"

#include <algorithm>
#include <mutex>

#include "app/browser_log.h"
#include "browser/marked_titles.h"
#include "browser/tab_state.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

void handle_page_title_message(app::AppHandle& app, std::uint64_t tab_id, const std::string& title) {
  if (handle_marked_title(app, tab_id, title)) return;
  handle_ordinary_title(app, tab_id, title);
}

void handle_ordinary_title(app::AppHandle& app, std::uint64_t tab_id, const std::string& title) {
  if (title.starts_with("__TRVN_")) return;
  std::string trimmed(util::trim_unicode(title));
  if (trimmed.empty()) return;
  auto* state = app::get_browser_state(app);
  if (!state) return;
  {
    std::lock_guard lock(state->tabs_mutex);
    auto it = std::find_if(state->tabs.tabs.begin(), state->tabs.tabs.end(),
                           [&](const app::BrowserTab& tab) { return tab.id == tab_id; });
    if (it == state->tabs.tabs.end() || it->title == trimmed) return;
    it->title = std::move(trimmed);
  }
  emit_tabs_changed(app);
}

}  // namespace trevanto::browser

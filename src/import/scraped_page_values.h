// What the in-app browser scraped from the page of its active tab (favourite points, personal note), as the
// GPX import reads it for a single-cache download. The browser registers its implementation as a managed
// state (`states().manage<ScrapedPageValues>(...)`); without one, nothing was scraped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trevanto::import {

struct PageFavoriteSnapshot {
  std::optional<std::string> gc_code;
  std::int64_t favorite_points = 0;
};

struct PagePersonalNoteSnapshot {
  std::string note;
  std::optional<std::string> gc_code;
};

class ScrapedPageValues {
 public:
  virtual ~ScrapedPageValues() = default;
  // Copies of the active tab's snapshots; nothing when no tab is active or it has none.
  virtual std::optional<PageFavoriteSnapshot> scraped_favorite_for_active_tab() = 0;
  virtual std::optional<PagePersonalNoteSnapshot> scraped_note_for_active_tab() = 0;
  // Appends a line to the browser's debug log.
  virtual void browser_log(std::string_view line) = 0;
};

}  // namespace trevanto::import

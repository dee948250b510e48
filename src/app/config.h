// The settings record (the settings file "config.json") and its nested records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace trevanto::app {

struct WindowState {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool maximized = false;
  bool fullscreen = false;
  bool operator==(const WindowState&) const = default;
};

struct SavedFilter {
  std::string id;
  std::string name;
  Json filter;  // the page's filter record; nlohmann::json keeps object keys sorted
};

struct PersistedConfig {
  std::optional<std::string> active_db;
  std::vector<std::string> recent_dbs;
  std::string language = "de";
  std::string theme = "dark";
  bool check_for_updates = true;
  std::string listing_browser = "internal";
  std::uint32_t lab_cache_finds = 0;
  std::optional<std::string> cacher_name;
  std::optional<double> home_lat;
  std::optional<double> home_lon;
  bool gc_profile_sync_dismissed_name = false;
  bool gc_profile_sync_dismissed_home = false;
  bool scrape_favorite_points = true;
  bool scrape_personal_note = false;
  std::optional<WindowState> window_state;
  std::vector<SavedFilter> saved_filters;
};

}  // namespace trevanto::app

// The detached map window: a second app window with the page in its map mode, opened, titled and closed by
// the page's commands; its end is told to the main window as "detached-map-closed".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.h"

namespace trevanto::app {

class Dispatcher;

inline constexpr std::string_view kDetachedMapPage = "index.html?detached=map";
inline constexpr std::string_view kDetachedMapDefaultTitle = "Trevanto — Karte";

// Emits `event` with a null payload to the window "main"; false when the name is not a valid event name.
bool emit_to_main_window(AppHandle& app, std::string_view event);

// open_detached_map_window: brings an existing window forward (retitled when a title is given), else
// creates it. Returns the error text when the window cannot be created.
std::optional<std::string> open_detached_map_window(AppHandle& app, const std::optional<std::string>& title);

// open_detached_map_window, close_detached_map_window, set_detached_map_title, focus_main_window,
// is_detached_map_open.
void register_detached_map_commands(Dispatcher& dispatcher);

}  // namespace trevanto::app

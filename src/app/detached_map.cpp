#include "app/detached_map.h"

#include <algorithm>

#include "app/dispatcher.h"

namespace trevanto::app {

namespace {

bool valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

}  // namespace

bool emit_to_main_window(AppHandle& app, std::string_view event) {
  if (!valid_event_name(event)) return false;
  app.emit(kMainWindow, event, "null");
  return true;
}

std::optional<std::string> open_detached_map_window(AppHandle& app, const std::optional<std::string>& title) {
  if (app.has_window(kDetachedMapWindow)) {
    if (title) app.set_window_title(kDetachedMapWindow, *title);
    app.bring_window_forward(kDetachedMapWindow);
    return std::nullopt;
  }
  AppWindowSpec spec;
  spec.label = kDetachedMapWindow;
  spec.page = kDetachedMapPage;
  spec.title = title.value_or(std::string(kDetachedMapDefaultTitle));
  spec.width = 1050;
  spec.height = 740;
  spec.min_width = 640;
  spec.min_height = 460;
  spec.on_destroyed = [&app] { emit_to_main_window(app, "detached-map-closed"); };
  if (auto error = app.create_window(std::move(spec)))
    return fmt::format("Kartenfenster konnte nicht geöffnet werden: {}", *error);
  return std::nullopt;
}

void register_detached_map_commands(Dispatcher& dispatcher) {
  dispatcher.add("open_detached_map_window", Mode::Async, [](Call& call) {
    auto title = arg_text_opt(call, "title");
    if (auto error = open_detached_map_window(*call.app, title)) throw Error(*error);
    return Json(nullptr);
  });
  dispatcher.add("close_detached_map_window", Mode::Async, [](Call& call) {
    call.app->close_window(kDetachedMapWindow);
    return Json(nullptr);
  });
  dispatcher.add("set_detached_map_title", Mode::Async, [](Call& call) {
    std::string title = arg_text(call, "title");
    call.app->set_window_title(kDetachedMapWindow, title);
    return Json(nullptr);
  });
  dispatcher.add("focus_main_window", Mode::Async, [](Call& call) {
    call.app->bring_window_forward(kMainWindow);
    return Json(nullptr);
  });
  dispatcher.add("is_detached_map_open", Mode::Sync,
                 [](Call& call) { return Json(call.app->has_window(kDetachedMapWindow)); });
}

}  // namespace trevanto::app

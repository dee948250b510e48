// The main window's steps at start (icon, saver thread, restored geometry, show, focus) and its event
// handling: geometry saved 400 ms after the last move or resize and at once on close.
#pragma once

#include <memory>

#include "app/window_state.h"
#include "platform/application.h"

namespace trevanto::platform {

// What a window answers about its geometry, in physical pixels.
app::WindowQuery query_window(GtkWindow* window);

// Runs the window steps of the set-up for the window "main" and installs its event handler. Returns the
// saver (kept by the handler as well) so that the caller can wait for a last write at the end.
std::shared_ptr<app::WindowStateSaver> setup_main_window(Application& app, AppView& main);

// On the main thread: the main window has been shown and has settled, no capture of its geometry is
// queued and its saver has nothing to write. False before the set-up.
bool main_window_geometry_at_rest();

}  // namespace trevanto::platform

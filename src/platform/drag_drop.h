// File drags onto an app view: the page learns the dragged files' paths through the events
// "trvn://drag-enter", "trvn://drag-over", "trvn://drag-leave" and "trvn://drag-drop" with the payload
// {paths: [...], position: {x, y}} (paths empty except at drop).
#pragma once

#include "platform/application.h"

namespace trevanto::platform {

// Takes file drags over the view from the web engine and reports them to its page.
void enable_file_drops(Application& app, AppView& view);

}  // namespace trevanto::platform

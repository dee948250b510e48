// Native dialogs for the page: file open and save (GtkFileChooserNative) and message boxes.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "util/json.h"

namespace trevanto::platform {

// Receives the dialog's answer as JSON: a path, a list of paths or null (file dialogs); true/false
// (message boxes; a plain message box answers null).
using DialogDone = std::function<void(Json answer)>;

// The dialogs' own texts (buttons, default titles) are in `language`: "en" English, else German.
// Options: title, directory, multiple, defaultPath, filters [{name, extensions}].
void show_open_dialog(GtkWindow* parent, const Json& options, std::string_view language, DialogDone done);
// Options: title, defaultPath, filters.
void show_save_dialog(GtkWindow* parent, const Json& options, std::string_view language, DialogDone done);
// Options: text, title, kind ("info", "warning", "error"), buttons ("ok", "ok_cancel", "yes_no"),
// okLabel, cancelLabel.
void show_message_box(GtkWindow* parent, const Json& options, std::string_view language, DialogDone done);

}  // namespace trevanto::platform

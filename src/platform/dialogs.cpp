#include "platform/dialogs.h"

#include <filesystem>
#include <memory>
#include <string>

#include "platform/gobject.h"

namespace trevanto::platform {

namespace {

std::string text_option(const Json& options, const char* key, const std::string& fallback = {}) {
  if (!options.is_object()) return fallback;
  auto it = options.find(key);
  if (it == options.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

bool flag_option(const Json& options, const char* key) {
  if (!options.is_object()) return false;
  auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

void add_filters(GtkFileChooser* chooser, const Json& options) {
  if (!options.is_object() || !options.contains("filters") || !options["filters"].is_array()) return;
  for (const Json& filter : options["filters"]) {
    if (!filter.is_object()) continue;
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, text_option(filter, "name").c_str());
    if (filter.contains("extensions") && filter["extensions"].is_array()) {
      for (const Json& ext : filter["extensions"]) {
        if (!ext.is_string()) continue;
        std::string pattern = ext.get<std::string>() == "*" ? "*" : "*." + ext.get<std::string>();
        gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
        // Extensions match regardless of letter case.
        std::string upper = pattern;
        for (char& c : upper) c = static_cast<char>(g_ascii_toupper(c));
        if (upper != pattern) gtk_file_filter_add_pattern(gtk_filter, upper.c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

void apply_default_path(GtkFileChooser* chooser, const std::string& default_path, bool saving) {
  if (default_path.empty()) return;
  std::filesystem::path path(default_path);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), ec))
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  if (saving && path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
}

struct ChooserState {
  DialogDone done;
  bool multiple = false;
};

void on_chooser_response(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<ChooserState> state(static_cast<ChooserState*>(data));
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (state->multiple) {
      answer = Json::array();
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      for (GSList* it = files; it; it = it->next) {
        answer.push_back(static_cast<const char*>(it->data));
        g_free(it->data);
      }
      g_slist_free(files);
    } else if (GCharPtr file{gtk_file_chooser_get_filename(chooser)}) {
      answer = std::string(file.get());
    }
  }
  g_object_unref(dialog);
  state->done(std::move(answer));
}

// The dialogs' own words: German, or English for "en".
struct Words {
  const char* open;
  const char* save;
  const char* cancel;
  const char* yes;
  const char* no;
};

const Words& words(std::string_view language) {
  static const Words german{"Öffnen", "Speichern", "Abbrechen", "Ja", "Nein"};
  static const Words english{"Open", "Save", "Cancel", "Yes", "No"};
  return language == "en" ? english : german;
}

// A button label with its mnemonic.
std::string mnemonic(const char* label) { return std::string("_") + label; }

void run_chooser(GtkWindow* parent, GtkFileChooserAction action, const Json& options,
                 std::string_view language, DialogDone done) {
  bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  const Words& w = words(language);
  std::string title = text_option(options, "title", saving ? w.save : w.open);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent, action, mnemonic(saving ? w.save : w.open).c_str(), mnemonic(w.cancel).c_str());
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  auto* state = new ChooserState{std::move(done), !saving && flag_option(options, "multiple")};
  gtk_file_chooser_set_select_multiple(chooser, state->multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, options);
  apply_default_path(chooser, text_option(options, "defaultPath"), saving);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

struct MessageState {
  DialogDone done;
  bool plain = false;
};

void on_message_response(GtkDialog* dialog, int response, gpointer data) {
  std::unique_ptr<MessageState> state(static_cast<MessageState*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (state->plain)
    state->done(nullptr);
  else
    state->done(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const Json& options, std::string_view language, DialogDone done) {
  auto action = flag_option(options, "directory") ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  run_chooser(parent, action, options, language, std::move(done));
}

void show_save_dialog(GtkWindow* parent, const Json& options, std::string_view language, DialogDone done) {
  run_chooser(parent, GTK_FILE_CHOOSER_ACTION_SAVE, options, language, std::move(done));
}

void show_message_box(GtkWindow* parent, const Json& options, std::string_view language, DialogDone done) {
  const Words& w = words(language);
  std::string kind = text_option(options, "kind", "info");
  std::string buttons = text_option(options, "buttons", "ok");
  GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "error" ? GTK_MESSAGE_ERROR
                        : buttons == "ok" ? GTK_MESSAGE_INFO
                                          : GTK_MESSAGE_QUESTION;
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", text_option(options, "text").c_str());
  std::string title = text_option(options, "title");
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  auto* state = new MessageState{std::move(done), buttons == "ok"};
  if (buttons == "yes_no" || buttons == "ok_cancel") {
    bool yes_no = buttons == "yes_no";
    int cancel_response = yes_no ? GTK_RESPONSE_NO : GTK_RESPONSE_CANCEL;
    gtk_dialog_add_button(GTK_DIALOG(dialog),
                          text_option(options, "cancelLabel", mnemonic(yes_no ? w.no : w.cancel)).c_str(),
                          cancel_response);
    GtkWidget* confirm = gtk_dialog_add_button(
        GTK_DIALOG(dialog), text_option(options, "okLabel", yes_no ? mnemonic(w.yes) : "_OK").c_str(),
        yes_no ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
    // A question is never answered "yes" by Return alone; a warning asks before destroying data.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), cancel_response);
    if (kind == "warning")
      gtk_style_context_add_class(gtk_widget_get_style_context(confirm), GTK_STYLE_CLASS_DESTRUCTIVE_ACTION);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), text_option(options, "okLabel", "_OK").c_str(),
                          GTK_RESPONSE_OK);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), state);
  gtk_widget_show_all(dialog);
}

}  // namespace trevanto::platform

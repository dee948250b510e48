// The dialog script functions: show_form, alert, confirm and prompt.
#include "macros/macro_ui.h"
#include "macros/script_functions.h"
#include "util/utf8_text.h"

namespace trevanto::macros {

namespace {

MacroFormButton cancel_button() { return {"cancel", "Abbrechen", "secondary", true}; }
MacroFormButton ok_button() { return {"ok", "OK", "primary", false}; }

std::string title_or(const std::string& title, const char* fallback) {
  return util::trim_unicode(title).empty() ? std::string(fallback) : title;
}

app::MacroUiResponse show_macro_dialog(const MacroDialogBridgePtr& bridge, const MacroForm& form) {
  if (!bridge)
    script_error_from_text("Interaktive GUI-Dialoge sind in dieser Ausführungsumgebung nicht verfügbar.");
  DialogOutcome outcome = (*bridge)(form);
  if (auto* error = std::get_if<std::string>(&outcome)) script_error_from_text(std::move(*error));
  return std::move(std::get<app::MacroUiResponse>(outcome));
}

MacroForm message_form(std::string title, std::string message, std::uint32_t width, bool with_cancel,
                       bool dry_run) {
  MacroForm form;
  form.request_id = next_macro_ui_request_id();
  form.title = std::move(title);
  form.description = std::move(message);
  form.width = width;
  if (with_cancel) form.buttons.push_back(cancel_button());
  form.buttons.push_back(ok_button());
  form.dry_run = dry_run;
  return form;
}

bool confirmed(const app::MacroUiResponse& response) {
  return !response.cancelled && response.button == "ok";
}

Value prompt(const MacroDialogBridgePtr& bridge, bool dry_run, const std::string& title,
             const std::string& label, const std::string& initial) {
  MacroForm form;
  form.request_id = next_macro_ui_request_id();
  form.title = title_or(title, "Eingabe");
  MacroFormField field;
  field.type = "text";
  field.id = "value";
  field.label = label;
  field.value = initial;
  form.fields.push_back(std::move(field));
  form.buttons = {cancel_button(), ok_button()};
  form.width = 440;
  form.dry_run = dry_run;
  app::MacroUiResponse response = show_macro_dialog(bridge, form);
  if (!confirmed(response)) return Unit{};
  auto it = response.values.find("value");
  if (it != response.values.end() && it->second.is_string()) return it->second.get<std::string>();
  return std::string();
}

}  // namespace

void register_dialog_functions(Engine& engine, const RunCaptures& run) {
  using P = ParamType;
  MacroDialogBridgePtr bridge = run.dialog;
  bool dry_run = run.dry_run;
  engine.register_function("show_form", {P::Map}, [bridge, dry_run](Args a) -> Value {
    auto built = build_macro_form(a[0].as_map(), dry_run);
    if (auto* error = std::get_if<std::string>(&built)) script_error_from_text(std::move(*error));
    app::MacroUiResponse response = show_macro_dialog(bridge, std::get<MacroForm>(built));
    Map values;
    for (const auto& [key, value] : response.values)
      values.insert_or_assign(key, json_to_script_value(value));
    Map result;
    result.emplace("ok", !response.cancelled);
    result.emplace("cancelled", response.cancelled);
    result.emplace("button", response.button);
    result.emplace("values", std::move(values));
    return result;
  });
  engine.register_function("alert", {P::String, P::String}, [bridge, dry_run](Args a) -> Value {
    show_macro_dialog(
        bridge, message_form(title_or(a[0].as_string(), "Hinweis"), a[1].as_string(), 420, false, dry_run));
    return Unit{};
  });
  engine.register_function("alert", {P::String}, [bridge, dry_run](Args a) -> Value {
    show_macro_dialog(bridge, message_form("Hinweis", a[0].as_string(), 420, false, dry_run));
    return Unit{};
  });
  engine.register_function("confirm", {P::String, P::String}, [bridge, dry_run](Args a) -> Value {
    return confirmed(show_macro_dialog(bridge, message_form(title_or(a[0].as_string(), "Bestätigung"),
                                                            a[1].as_string(), 420, true, dry_run)));
  });
  engine.register_function("confirm", {P::String}, [bridge, dry_run](Args a) -> Value {
    return confirmed(
        show_macro_dialog(bridge, message_form("Bestätigung", a[0].as_string(), 420, true, dry_run)));
  });
  engine.register_function("prompt", {P::String, P::String, P::String}, [bridge, dry_run](Args a) -> Value {
    return prompt(bridge, dry_run, a[0].as_string(), a[1].as_string(), a[2].as_string());
  });
  engine.register_function("prompt", {P::String, P::String}, [bridge, dry_run](Args a) -> Value {
    return prompt(bridge, dry_run, a[0].as_string(), a[1].as_string(), "");
  });
}

}  // namespace trevanto::macros

// show_form's map as a MacroForm: every key optional, aliases, lenient conversions, three refusals.
#include <algorithm>
#include <cmath>

#include "macros/helper_functions.h"
#include "macros/macro_ui.h"
#include "util/utf8_text.h"

namespace trevanto::macros {

namespace {

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool has_visible_text(const std::string& text) { return !util::trim_unicode(text).empty(); }

const Value* find(const Map& map, const char* key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// The key's value, or the alias's when the key is absent.
const Value* find_aliased(const Map& map, const char* key, const char* alias) {
  const Value* value = find(map, key);
  return value ? value : find(map, alias);
}

std::optional<std::string> text_of(const Value* value) {
  return value ? form_text_value(*value) : std::nullopt;
}

std::optional<std::string> visible_text_of(const Value* value) {
  auto text = text_of(value);
  if (text && !has_visible_text(*text)) return std::nullopt;
  return text;
}

std::vector<MacroFormOption> read_options(const Value* value) {
  std::vector<MacroFormOption> options;
  if (!value || !value->is_array()) return options;
  for (const Value& entry : value->as_array()) {
    if (entry.is_unit()) continue;
    if (is_map_like(entry)) {
      const Map& map = map_of(entry);
      std::string option_value = text_of(find(map, "value")).value_or("");
      std::string label = text_of(find(map, "label")).value_or(option_value);
      options.push_back({std::move(option_value), std::move(label)});
      continue;
    }
    std::string text = form_text_value(entry).value_or("");
    options.push_back({text, text});
  }
  return options;
}

MacroFormField read_field(const Map& map, std::size_t position) {
  MacroFormField field;
  auto type = text_of(find(map, "type"));
  if (type) {
    std::string trimmed = ascii_lower(std::string(util::trim_unicode(*type)));
    if (!trimmed.empty()) field.type = std::move(trimmed);
  }
  field.id = text_of(find_aliased(map, "id", "name")).value_or(fmt::format("field_{}", position));
  field.label = text_of(find_aliased(map, "label", "text")).value_or("");
  field.description = visible_text_of(find_aliased(map, "description", "hint"));
  field.placeholder = visible_text_of(find(map, "placeholder"));
  field.options = read_options(find(map, "options"));
  if (const Value* value = find_aliased(map, "value", "default")) {
    field.value = form_value_to_json(*value);
  } else if (field.type == "checkbox") {
    field.value = false;
  } else if (field.type == "radio" || field.type == "select") {
    field.value = field.options.empty() ? std::string() : field.options.front().value;
  } else {
    field.value = "";
  }
  if (const Value* v = find(map, "min")) field.min = form_number_value(*v);
  if (const Value* v = find(map, "max")) field.max = form_number_value(*v);
  if (const Value* v = find(map, "step")) field.step = form_number_value(*v);
  if (const Value* v = find(map, "required")) field.required = form_flag_value(*v);
  return field;
}

bool flag_of(const Map& map, const char* key) {
  const Value* value = find(map, key);
  return value && form_flag_value(*value);
}

std::optional<MacroFormButton> read_button(const Value& entry, std::size_t position) {
  if (entry.is_unit()) return std::nullopt;
  MacroFormButton button;
  if (is_map_like(entry)) {
    const Map& map = map_of(entry);
    button.id = text_of(find(map, "id")).value_or(fmt::format("btn_{}", position));
    button.label = text_of(find(map, "label")).value_or(button.id);
    button.cancel = flag_of(map, "cancel") || ascii_lower(button.id) == "cancel";
    if (auto variant = text_of(find(map, "variant")))
      button.variant = ascii_lower(*variant);
    else if (flag_of(map, "danger"))
      button.variant = "danger";
    else if (flag_of(map, "primary"))
      button.variant = "primary";
    else
      button.variant = "secondary";
    return button;
  }
  std::string text = form_text_value(entry).value_or("");
  button.id = ascii_lower(text);
  button.label = text;
  button.variant = position == 1 ? "primary" : "secondary";
  return button;
}

}  // namespace

std::optional<std::string> form_text_value(const Value& value) {
  if (value.is_unit()) return std::nullopt;
  if (value.is_string()) return value.as_string();
  return display_text(value);
}

std::optional<double> form_number_value(const Value& value) {
  if (value.is_int()) return static_cast<double>(value.as_int());
  if (value.is_float()) return std::get<double>(value.data);
  if (!value.is_string()) return std::nullopt;
  std::string text(util::trim_unicode(value.as_string()));
  std::replace(text.begin(), text.end(), ',', '.');
  return parse_decimal(text);
}

bool form_flag_value(const Value& value) {
  if (value.is_bool()) return value.as_bool();
  if (value.is_int()) return value.as_int() != 0;
  if (!value.is_string()) return false;
  std::string text = ascii_lower(std::string(util::trim_unicode(value.as_string())));
  return text == "1" || text == "ja" || text == "yes" || text == "true";
}

Json form_value_to_json(const Value& value) {
  switch (value.data.index()) {
    case 0:
      return Json();
    case 1:
      return value.as_bool();
    case 2:
      return value.as_int();
    case 3: {
      double number = std::get<double>(value.data);
      return std::isfinite(number) ? Json(number) : Json();
    }
    case 4:
      return value.as_string();
    case 5: {
      Json out = Json::array();
      for (const Value& item : value.as_array()) out.push_back(form_value_to_json(item));
      return out;
    }
    default: {
      Json out = Json::object();
      for (const auto& [key, item] : value.as_map()) out[key] = form_value_to_json(item);
      return out;
    }
  }
}

std::variant<MacroForm, std::string> build_macro_form(const Map& spec, bool dry_run) {
  MacroForm form;
  form.dry_run = dry_run;
  form.title = visible_text_of(find(spec, "title")).value_or("Makro");
  form.description = visible_text_of(find_aliased(spec, "description", "message"));
  if (const Value* width = find(spec, "width")) {
    auto number = form_number_value(*width);
    if (number && !std::isnan(*number))
      form.width = static_cast<std::uint32_t>(std::trunc(std::clamp(*number, 320.0, 920.0)));
  }
  if (const Value* fields = find(spec, "fields")) {
    if (!is_list_like(*fields)) return std::string("show_form: 'fields' muss ein Array sein.");
    if (fields->is_array()) {
      std::size_t position = 0;
      for (const Value& entry : fields->as_array()) {
        ++position;
        if (!is_map_like(entry))
          return fmt::format("show_form: Feld #{} muss eine Map (#{{ ... }}) sein.", position);
        form.fields.push_back(read_field(map_of(entry), position));
      }
    }
  }
  if (const Value* buttons = find(spec, "buttons")) {
    if (!is_list_like(*buttons)) return std::string("show_form: 'buttons' muss ein Array sein.");
    if (buttons->is_array()) {
      std::size_t position = 0;
      for (const Value& entry : buttons->as_array())
        if (auto button = read_button(entry, ++position)) form.buttons.push_back(std::move(*button));
    }
  }
  if (form.buttons.empty()) {
    form.buttons.push_back(
        {"cancel", text_of(find(spec, "cancel_label")).value_or("Abbrechen"), "secondary", true});
    form.buttons.push_back({"ok", text_of(find(spec, "ok_label")).value_or("OK"), "primary", false});
  }
  form.request_id = next_macro_ui_request_id();
  return form;
}

}  // namespace trevanto::macros

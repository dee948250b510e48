#include "browser/bridge_scripts.h"

#include <fmt/format.h>

#include "util/json.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

namespace {

std::string literal(std::string_view text) { return json_string(std::string(text)); }

}  // namespace

std::string selector_probe_script(std::string_view selector) {
  return fmt::format("return Boolean(document.querySelector({}));", literal(selector));
}

std::string text_script(std::string_view selector) {
  std::string_view trimmed = util::trim_unicode(selector);
  if (trimmed.empty()) return "return document.body ? (document.body.innerText || '') : '';";
  return fmt::format(
      "const el = document.querySelector({}); return el ? (el.innerText || el.textContent || '') : '';",
      literal(trimmed));
}

std::string texts_script(std::string_view selector) {
  return fmt::format(
      "return Array.from(document.querySelectorAll({})).map(el => (el.innerText || el.textContent || "
      "'').trim());",
      literal(selector));
}

std::string html_script(std::string_view selector) {
  std::string_view trimmed = util::trim_unicode(selector);
  if (trimmed.empty()) return "return document.documentElement ? document.documentElement.outerHTML : '';";
  return fmt::format("const el = document.querySelector({}); return el ? el.outerHTML : '';",
                     literal(trimmed));
}

std::string attr_script(std::string_view selector, std::string_view name) {
  return fmt::format("const el = document.querySelector({}); return el ? (el.getAttribute({}) ?? '') : '';",
                     literal(selector), literal(name));
}

std::string click_script(std::string_view selector) {
  return fmt::format(
      "const el = document.querySelector({}); if (!el) return false; el.scrollIntoView({{ block: 'center', "
      "behavior: 'instant' }}); el.click(); return true;",
      literal(selector));
}

std::string fill_script(std::string_view selector, std::string_view value) {
  return fmt::format(
      "const el = document.querySelector({}); if (!el) return false; el.focus(); "
      "const proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : el.tagName === 'SELECT' ? "
      "HTMLSelectElement.prototype : HTMLInputElement.prototype; "
      "const desc = Object.getOwnPropertyDescriptor(proto, 'value'); const value = {}; "
      "if (desc && desc.set) {{ desc.set.call(el, value); }} else {{ el.value = value; }} "
      "el.dispatchEvent(new Event('input', {{ bubbles: true }})); "
      "el.dispatchEvent(new Event('change', {{ bubbles: true }})); return true;",
      literal(selector), literal(value));
}

std::optional<std::string> eval_script(std::string_view code) {
  std::string_view trimmed = util::trim_unicode(code);
  if (trimmed.empty()) return std::nullopt;
  if (trimmed.find("return ") != std::string_view::npos ||
      trimmed.find("return;") != std::string_view::npos || trimmed.find("await ") != std::string_view::npos)
    return std::string(trimmed);
  return fmt::format("return (0, eval)({});", literal(trimmed));
}

}  // namespace trevanto::browser

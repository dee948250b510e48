// The page-script bodies of the macro browser bridge. Every selector, attribute name, value and code text
// goes in as a JSON string literal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trevanto::browser {

std::string selector_probe_script(std::string_view selector);
// Without a selector (or a blank one) the whole body's text / the document's HTML.
std::string text_script(std::string_view selector);
std::string texts_script(std::string_view selector);
std::string html_script(std::string_view selector);
std::string attr_script(std::string_view selector, std::string_view name);
std::string click_script(std::string_view selector);
std::string fill_script(std::string_view selector, std::string_view value);
// None for a blank code (nothing runs); code that says "return ", "return;" or "await " runs as the body,
// other code through a global eval of its text.
std::optional<std::string> eval_script(std::string_view code);

}  // namespace trevanto::browser

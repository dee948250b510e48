// Number parsing of the importers (the text helpers they share with other subsystems are in
// util/utf8_text.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace trevanto::import {

// A trimmed decimal floating-point number (sign, digits, fraction, exponent, also inf and nan).
std::optional<double> parse_real(std::string_view text);
// A trimmed optional sign followed by decimal digits only, within the signed 64-bit range.
std::optional<std::int64_t> parse_integer(std::string_view text);

}  // namespace trevanto::import

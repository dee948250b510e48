// The helper script functions that touch neither the database nor the run's context: number conversions,
// rounding, HTML stripping, ROT13, great-circle distance and bearing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "macros/script_value.h"

namespace trevanto::macros {

// A decimal number: optional sign, digits with an optional point (or a point and digits), an optional
// exponent; or inf, infinity, nan in any case. Nothing else, not even blanks.
std::optional<double> parse_decimal(std::string_view text);

double to_float_value(const Value& value);
std::int64_t to_int_value(const Value& value);
double round_decimals(double number, std::int64_t decimals);
std::string strip_html(std::string_view html);
std::string rot13(std::string_view text);
double distance_km(double lat1, double lon1, double lat2, double lon2);
double bearing_deg(double lat1, double lon1, double lat2, double lon2);

}  // namespace trevanto::macros

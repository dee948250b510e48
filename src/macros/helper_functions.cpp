#include "macros/helper_functions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <thread>

#include "macros/script_functions.h"
#include "util/utf8_text.h"

namespace trevanto::macros {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kEarthDiameterKm = 12742.0176;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_lower(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (ascii_lower(text[i]) != word[i]) return false;
  return true;
}

// Decodes one code point at `i` of valid UTF-8 and advances `i`.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (i + length > text.size()) length = 1;
  char32_t cp = length == 1   ? lead
                : length == 2 ? (lead & 0x1F)
                : length == 3 ? (lead & 0x0F)
                              : (lead & 0x07);
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
  i += length;
  return cp;
}

std::string normalized_number_text(std::string_view text) {
  std::string out(util::trim_unicode(text));
  std::replace(out.begin(), out.end(), ',', '.');
  return out;
}

std::int64_t float_to_int(double value) {
  if (std::isnan(value)) return 0;
  double r = std::round(value);
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  std::string_view rest = text;
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (equals_lower(rest, "inf") || equals_lower(rest, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (equals_lower(rest, "nan")) return std::numeric_limits<double>::quiet_NaN();
  std::size_t i = 0;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < rest.size() && is_digit(rest[i])) ++i, ++int_digits;
  if (i < rest.size() && rest[i] == '.') {
    ++i;
    while (i < rest.size() && is_digit(rest[i])) ++i, ++frac_digits;
  }
  if (int_digits == 0 && frac_digits == 0) return std::nullopt;
  bool negative_exponent = false;
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    ++i;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) negative_exponent = rest[i++] == '-';
    std::size_t exp_digits = 0;
    while (i < rest.size() && is_digit(rest[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != rest.size()) return std::nullopt;
  double value = 0;
  auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (ec == std::errc::result_out_of_range) {
    value = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc() || ptr != rest.data() + rest.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

double to_float_value(const Value& value) {
  if (value.is_float()) return std::get<double>(value.data);
  if (value.is_int()) return static_cast<double>(value.as_int());
  if (value.is_string()) return parse_decimal(normalized_number_text(value.as_string())).value_or(0.0);
  return 0.0;
}

std::int64_t to_int_value(const Value& value) {
  if (value.is_int()) return value.as_int();
  if (value.is_float()) return float_to_int(std::get<double>(value.data));
  if (value.is_bool()) return value.as_bool() ? 1 : 0;
  if (!value.is_string()) return 0;
  std::string text = normalized_number_text(value.as_string());
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (!digits.empty() && std::all_of(digits.begin(), digits.end(), is_digit)) {
    std::int64_t whole = 0;
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), whole);
    if (ec == std::errc() && ptr == text.data() + text.size()) return whole;
  }
  auto number = parse_decimal(text);
  return number ? float_to_int(*number) : 0;
}

double round_decimals(double number, std::int64_t decimals) {
  std::int64_t d = std::clamp<std::int64_t>(decimals, 0, 8);
  double factor = std::pow(10.0, static_cast<double>(d));
  return std::round(number * factor) / factor;
}

std::string strip_html(std::string_view html) {
  std::string text;
  text.reserve(html.size());
  bool in_tag = false;
  for (char c : html) {
    if (c == '<') {
      text += ' ';
      in_tag = true;
    } else if (c == '>') {
      in_tag = false;
    } else if (!in_tag) {
      text += c;
    }
  }
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&nbsp;", " "},  {"&amp;", "&"}, {"&lt;", "<"},  {"&gt;", ">"},
      {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}};
  for (auto [entity, replacement] : kEntities) {
    std::string replaced;
    replaced.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(entity, from)) != std::string::npos; from = at + entity.size()) {
      replaced.append(text, from, at - from);
      replaced += replacement;
    }
    replaced.append(text, from, std::string::npos);
    text = std::move(replaced);
  }
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  bool pending_space = false;
  while (i < text.size()) {
    std::size_t start = i;
    char32_t cp = next_code_point(text, i);
    if (util::is_unicode_space(cp)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(text, start, i - start);
  }
  return out;
}

std::string rot13(std::string_view text) {
  std::string out(text);
  bool in_brackets = false;
  for (char& c : out) {
    if (c == '[') {
      in_brackets = true;
    } else if (c == ']') {
      in_brackets = false;
    } else if (!in_brackets) {
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>('a' + (c - 'a' + 13) % 26);
      else if (c >= 'A' && c <= 'Z')
        c = static_cast<char>('A' + (c - 'A' + 13) % 26);
    }
  }
  return out;
}

double distance_km(double lat1, double lon1, double lat2, double lon2) {
  double s1 = std::sin((lat2 - lat1) * kDegToRad / 2);
  double s2 = std::sin((lon2 - lon1) * kDegToRad / 2);
  double a = s1 * s1 + std::cos(lat1 * kDegToRad) * std::cos(lat2 * kDegToRad) * s2 * s2;
  return kEarthDiameterKm * std::asin(std::sqrt(a));
}

double bearing_deg(double lat1, double lon1, double lat2, double lon2) {
  double phi1 = lat1 * kDegToRad, phi2 = lat2 * kDegToRad, dl = (lon2 - lon1) * kDegToRad;
  double y = std::sin(dl) * std::cos(phi2);
  double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dl);
  double theta = std::atan2(y, x) * kRadToDeg;
  return std::fmod(theta + 360.0, 360.0);
}

void register_geo_helper_functions(Engine& engine, const RunCaptures& run) {
  using P = ParamType;
  const std::vector<ParamType> four = {P::Float, P::Float, P::Float, P::Float};
  engine.register_function("distance_km", four, [](Args a) -> Value {
    return distance_km(a[0].as_float(), a[1].as_float(), a[2].as_float(), a[3].as_float());
  });
  engine.register_function("bearing", four, [](Args a) -> Value {
    return bearing_deg(a[0].as_float(), a[1].as_float(), a[2].as_float(), a[3].as_float());
  });
  auto home = run.home;
  engine.register_function("has_home_coords", {}, [home](Args) -> Value { return home.has_value(); });
  engine.register_function("home_lat", {},
                           [home](Args) -> Value { return home ? Value(home->lat) : Value(); });
  engine.register_function("home_lon", {},
                           [home](Args) -> Value { return home ? Value(home->lon) : Value(); });
  engine.register_function("distance_from_home", {P::Float, P::Float}, [home](Args a) -> Value {
    if (!home) return Unit{};
    return distance_km(home->lat, home->lon, a[0].as_float(), a[1].as_float());
  });
  engine.register_function("bearing_from_home", {P::Float, P::Float}, [home](Args a) -> Value {
    if (!home) return Unit{};
    return bearing_deg(home->lat, home->lon, a[0].as_float(), a[1].as_float());
  });
  engine.register_function("rot13", {P::String}, [](Args a) -> Value { return rot13(a[0].as_string()); });
  engine.register_function("strip_html", {P::String},
                           [](Args a) -> Value { return strip_html(a[0].as_string()); });
  engine.register_function("round", {P::Float, P::Int},
                           [](Args a) -> Value { return round_decimals(a[0].as_float(), a[1].as_int()); });
  engine.register_function("to_int", {P::Any}, [](Args a) -> Value { return to_int_value(a[0]); });
  engine.register_function("to_float", {P::Any}, [](Args a) -> Value { return to_float_value(a[0]); });
}

void register_sleep_function(Engine& engine, const RunCaptures& run) {
  Sleeper sleeper = run.sleeper;
  engine.register_function("sleep", {ParamType::Int}, [sleeper](Args a) -> Value {
    std::int64_t ms = a[0].as_int();
    if (ms <= 0) return Unit{};
    auto wait = std::chrono::milliseconds(std::min<std::int64_t>(ms, 30000));
    if (sleeper) {
      sleeper(wait);
    } else {
      // sleep_for continues after interruptions until the whole time has passed (steady clock).
      std::this_thread::sleep_for(wait);
    }
    return Unit{};
  });
}

}  // namespace trevanto::macros

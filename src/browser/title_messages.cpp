#include "browser/title_messages.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "browser/script_answers.h"
#include "util/strict_json.h"
#include "util/utf8_text.h"

namespace trevanto::browser {

namespace {

// The next code point of well-formed UTF-8 at `i` (advancing it), or none for an ill-formed byte.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i) {
  auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = lead < 0x80         ? 1
                       : (lead >> 5) == 6  ? 2
                       : (lead >> 4) == 14 ? 3
                       : (lead >> 3) == 30 ? 4
                                           : 0;
  if (length == 0 || i + length > text.size()) return std::nullopt;
  if (util::valid_utf8_prefix(text.substr(i, length)).valid != length) return std::nullopt;
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += length;
  return cp;
}

std::string trimmed(std::string_view text) { return std::string(util::trim_unicode(text)); }

// A profile field: absent or null gives none; a value of another type fails the message.
bool read_profile_text(const util::JsonNode* node, std::optional<std::string>& out) {
  if (!node || node->is_null()) return true;
  if (node->kind != util::JsonNode::Kind::String) return false;
  out = node->text;
  return true;
}

bool read_profile_number(const util::JsonNode* node, std::optional<double>& out) {
  if (!node || node->is_null()) return true;
  if (!node->is_number()) return false;
  out = node->as_double();
  return true;
}

}  // namespace

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<ResultChunk> parse_result_chunk(std::string_view payload) {
  auto first = payload.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = payload.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto third = payload.find(':', second + 1);
  if (third == std::string_view::npos) return std::nullopt;
  auto id = parse_unsigned_decimal(payload.substr(0, first));
  auto index = parse_unsigned_decimal(payload.substr(first + 1, second - first - 1));
  auto total = parse_unsigned_decimal(payload.substr(second + 1, third - second - 1));
  if (!id || !index || !total) return std::nullopt;
  return ResultChunk{*id, *index, *total, payload.substr(third + 1)};
}

std::optional<PgcMessage> parse_pgc_message(std::string_view payload) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto bar = payload.find('|', start);
    parts.push_back(
        payload.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  PgcMessage message;
  message.kind = trimmed(parts.front());
  if (message.kind.empty()) return std::nullopt;
  if (parts.size() >= 3) {
    std::string detail;
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
      if (i > 1) detail += '|';
      detail += parts[i];
    }
    message.detail = std::move(detail);
  }
  return message;
}

std::optional<UserProfile> parse_user_profile(std::string_view payload) {
  auto node = util::parse_strict_json(util::trim_unicode(payload), nullptr, 16);
  if (!node) return std::nullopt;
  std::optional<std::string> username;
  std::optional<double> lat, lon;
  if (node->kind == util::JsonNode::Kind::Object) {
    const util::JsonNode *name_node = nullptr, *lat_node = nullptr, *lon_node = nullptr;
    for (const auto& [key, value] : node->members) {
      const util::JsonNode** slot = key == "username"  ? &name_node
                                    : key == "homeLat" ? &lat_node
                                    : key == "homeLon" ? &lon_node
                                                       : nullptr;
      if (!slot) continue;
      if (*slot) return std::nullopt;  // a key given twice
      *slot = &value;
    }
    if (!read_profile_text(name_node, username) || !read_profile_number(lat_node, lat) ||
        !read_profile_number(lon_node, lon))
      return std::nullopt;
  } else if (node->kind == util::JsonNode::Kind::Array && node->items.size() == 3) {
    if (!read_profile_text(&node->items[0], username) || !read_profile_number(&node->items[1], lat) ||
        !read_profile_number(&node->items[2], lon))
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  UserProfile profile;
  if (username) {
    std::string name = trimmed(*username);
    if (!name.empty()) profile.username = std::move(name);
  }
  if (lat && lon && std::isfinite(*lat) && std::isfinite(*lon) && std::fabs(*lat) <= 90 &&
      std::fabs(*lon) <= 180 && !(std::fabs(*lat) <= 0.000001 && std::fabs(*lon) <= 0.000001)) {
    profile.home_lat = lat;
    profile.home_lon = lon;
  }
  if (!profile.username && !profile.home_lat) return std::nullopt;
  return profile;
}

std::string user_profile_event_payload(const UserProfile& profile) {
  OrderedJson payload = OrderedJson::object();
  payload["username"] = profile.username ? OrderedJson(*profile.username) : OrderedJson(nullptr);
  payload["homeLat"] = profile.home_lat ? OrderedJson(*profile.home_lat) : OrderedJson(nullptr);
  payload["homeLon"] = profile.home_lon ? OrderedJson(*profile.home_lon) : OrderedJson(nullptr);
  return dump_json(payload);
}

std::string open_tab_address_text(std::string_view payload) {
  auto bar = payload.find('|');
  if (bar != std::string_view::npos) payload.remove_prefix(bar + 1);
  return trimmed(payload);
}

std::optional<std::int64_t> parse_favorite_count(std::string_view field) {
  std::string_view text = util::trim_unicode(field);
  std::string digits;
  for (std::size_t i = 0; i < text.size();) {
    auto cp = next_code_point(text, i);
    if (!cp) return std::nullopt;
    if (*cp >= U'0' && *cp <= U'9') {
      digits.push_back(static_cast<char>(*cp));
    } else if (*cp != U' ' && *cp != U'\'' && *cp != U',' && *cp != U'.' && *cp != 0x00A0 && *cp != 0x202F) {
      return std::nullopt;
    }
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    int digit = c - '0';
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::string> decode_page_note(std::string_view field) {
  std::string note = trimmed(util::sanitize_utf8(percent_decode_bytes(field)));
  if (note.empty()) return std::nullopt;
  return note;
}

PageScrapeResult parse_page_summary(std::string_view payload) {
  // Missing fields are empty; a missing kind reads like "none".
  std::string_view fields[4];
  std::string_view rest = payload;
  int count = 0;
  for (; count < 3; ++count) {
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) break;
    fields[count] = rest.substr(0, bar);
    rest.remove_prefix(bar + 1);
  }
  fields[count] = rest;
  PageScrapeResult result;
  std::string kind = trimmed(fields[2]);
  std::string code = util::ascii_upper(util::trim_unicode(fields[1]));
  if (code.starts_with("GC") && code.size() >= 4) result.gc_code = code;
  auto favorite = parse_favorite_count(fields[0]);
  if (kind == "list")
    result.quick_add_kind = "list";
  else if ((kind == "cache" || kind == "1") && result.gc_code)
    result.quick_add_kind = "cache";
  result.has_gpx_download = result.quick_add_kind.has_value();
  if (favorite) result.favorite = app::PageFavoriteSnapshot{result.gc_code, *favorite};
  if (auto note = decode_page_note(fields[3]))
    result.personal_note = app::PagePersonalNoteSnapshot{*note, result.gc_code};
  return result;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    std::size_t at = i;
    auto cp = next_code_point(text, i);
    if (!cp) {  // not UTF-8: shown as the replacement character
      out += "\xEF\xBF\xBD";
      i = at + 1;
      continue;
    }
    switch (*cp) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (*cp < 0x20 || (*cp >= 0x7F && *cp < 0xA0))
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(*cp));
        else
          out.append(text.substr(at, i - at));
    }
  }
  out += '"';
  return out;
}

std::string debug_option(const std::optional<std::string>& text) {
  return text ? fmt::format("Some({})", debug_quoted(*text)) : std::string("None");
}

std::string debug_text(const PageScrapeResult& result) {
  std::string favorite = "None";
  if (result.favorite)
    favorite = fmt::format("Some(PageFavoriteSnapshot {{ favorite_points: {}, gc_code: {} }})",
                           result.favorite->favorite_points, debug_option(result.favorite->gc_code));
  std::string note = "None";
  if (result.personal_note)
    note = fmt::format("Some(PagePersonalNoteSnapshot {{ personal_note: {}, gc_code: {} }})",
                       debug_quoted(result.personal_note->personal_note),
                       debug_option(result.personal_note->gc_code));
  return fmt::format(
      "PageScrapeResult {{ favorite: {}, personal_note: {}, gc_code: {}, has_gpx_download: {}, "
      "quick_add_kind: {} }}",
      favorite, note, debug_option(result.gc_code), result.has_gpx_download,
      debug_option(result.quick_add_kind));
}

}  // namespace trevanto::browser

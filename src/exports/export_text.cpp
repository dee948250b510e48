#include "exports/export_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "db/cache_editing.h"
#include "util/utf8_text.h"

namespace trevanto::exports {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence starting at `p` (which is not ASCII), or 0 when it is
// ill-formed. `cp` receives the code point.
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end, char32_t& cp) {
  const unsigned char b0 = p[0];
  std::size_t len;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Characters that need more than a plain copy: markup, controls and every non-ASCII lead byte.
struct SpecialTable {
  bool special[256] = {};
  constexpr SpecialTable() {
    for (int c = 0; c < 0x20; ++c) special[c] = true;
    special[static_cast<unsigned char>('&')] = special[static_cast<unsigned char>('<')] = true;
    special[static_cast<unsigned char>('>')] = special[static_cast<unsigned char>('"')] = true;
    special[static_cast<unsigned char>('\'')] = true;
    for (int c = 0x80; c < 0x100; ++c) special[c] = true;
  }
};
constexpr SpecialTable kSpecial;

// Appends the coordinate part "N 48° 07.407".
void append_ddm_part(std::string& out, double value, char positive, char negative, int width) {
  if (std::isnan(value)) value = 0;
  out.push_back(value >= 0 ? positive : negative);
  out.push_back(' ');
  const double a = std::fabs(value);
  const double floor_a = std::floor(a);
  std::uint64_t degrees = floor_a >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(floor_a);
  double minutes = std::isfinite(a) ? (a - static_cast<double>(degrees)) * 60.0 : 0.0;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, minutes, std::chars_format::fixed, 3);
  std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  if (text == "60.000") {  // the rounding reached a whole degree
    text = "0.000";
    if (degrees < 4294967295u) ++degrees;
  }
  char deg_buf[24];
  auto d = std::to_chars(deg_buf, deg_buf + sizeof deg_buf, degrees);
  for (auto n = d.ptr - deg_buf; n < width; ++n) out.push_back('0');
  out.append(deg_buf, d.ptr);
  out.append("\xC2\xB0 ");
  for (auto n = text.size(); n < 6; ++n) out.push_back('0');
  out.append(text);
}

}  // namespace

void append_xml_escaped(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const auto* run = p;
    while (p < end && !kSpecial.special[*p]) ++p;
    if (p > run) out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) break;
    const unsigned char c = *p;
    switch (c) {
      case '&':
        out.append("&amp;");
        ++p;
        continue;
      case '<':
        out.append("&lt;");
        ++p;
        continue;
      case '>':
        out.append("&gt;");
        ++p;
        continue;
      case '"':
        out.append("&quot;");
        ++p;
        continue;
      case '\'':
        out.append("&apos;");
        ++p;
        continue;
      case '\t':
      case '\n':
      case '\r':
        out.push_back(static_cast<char>(c));
        ++p;
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      ++p;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = utf8_sequence(p, end, cp);
    if (len == 0) {
      out.append(kReplacement);
      ++p;
      continue;
    }
    if (cp != 0xFFFE && cp != 0xFFFF) out.append(reinterpret_cast<const char*>(p), len);
    p += len;
  }
}

void append_element_line(std::string& out, std::string_view indent, std::string_view tag,
                         std::string_view text) {
  out.append(indent);
  out.push_back('<');
  out.append(tag);
  out.push_back('>');
  append_xml_escaped(out, text);
  out.append("</");
  out.append(tag);
  out.append(">\r\n");
}

std::optional<std::string_view> trimmed_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = util::trim_unicode(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

CacheStatus cache_status(const db::CacheRecord& cache) {
  if (cache.archived) return CacheStatus::Archived;
  if (cache.available) return cache.found ? CacheStatus::Found : CacheStatus::Active;
  return CacheStatus::Disabled;
}

std::string escape_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_xml_escaped(out, text);
  return out;
}

CacheTypeGroup cache_type_group(std::string_view cache_type) {
  const std::string lower = util::unicode_lower(cache_type);
  auto has = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
  if (has("traditional")) return CacheTypeGroup::Traditional;
  if (has("multi")) return CacheTypeGroup::Multi;
  if (has("unknown") || has("mystery")) return CacheTypeGroup::Mystery;
  if (has("earth")) return CacheTypeGroup::Earth;
  if (has("virtual") || has("webcam")) return CacheTypeGroup::Virtual;
  if (has("letterbox")) return CacheTypeGroup::Letterbox;
  if (has("wherigo")) return CacheTypeGroup::Wherigo;
  if (has("event") || has("cito")) return CacheTypeGroup::Event;
  if (has("lab")) return CacheTypeGroup::Lab;
  return CacheTypeGroup::Other;
}

std::string_view cache_type_color(std::string_view cache_type) {
  switch (cache_type_group(cache_type)) {
    case CacheTypeGroup::Traditional:
      return "#10b981";
    case CacheTypeGroup::Multi:
      return "#f59e0b";
    case CacheTypeGroup::Mystery:
      return "#3b82f6";
    case CacheTypeGroup::Earth:
      return "#06b6d4";
    case CacheTypeGroup::Virtual:
      return "#a855f7";
    case CacheTypeGroup::Letterbox:
      return "#ec4899";
    case CacheTypeGroup::Wherigo:
      return "#6366f1";
    case CacheTypeGroup::Event:
      return "#ef4444";
    case CacheTypeGroup::Lab:
      return "#f97316";
    case CacheTypeGroup::Other:
      break;
  }
  return "#94a3b8";
}

void append_fixed(std::string& out, double value, int decimals) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  out.append(buf, r.ptr);
}

std::string format_rating(const std::optional<double>& value) {
  if (!value || !std::isfinite(*value)) return "\xE2\x80\x93";
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, *value, std::chars_format::fixed);
  std::string out(buf, r.ptr);
  if (std::trunc(*value) == *value) out.append(".0");
  return out;
}

std::string listing_url(const db::CacheRecord& cache) {
  if (cache.url) return *cache.url;
  return std::string(db::kCacheShortLinkBase) + cache.gc_code;
}

std::string web_listing_url(const db::CacheRecord& cache) {
  if (cache.url &&
      (util::istarts_with_ascii(*cache.url, "http://") || util::istarts_with_ascii(*cache.url, "https://")))
    return *cache.url;
  return std::string(db::kCacheShortLinkBase) + cache.gc_code;
}

std::string format_ddm(double lat, double lon) {
  std::string out;
  out.reserve(32);
  append_ddm_part(out, lat, 'N', 'S', 2);
  out.append("  ");
  append_ddm_part(out, lon, 'E', 'W', 3);
  return out;
}

}  // namespace trevanto::exports

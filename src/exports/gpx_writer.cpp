#include "exports/gpx_writer.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/paths.h"
#include "db/cache_editing.h"
#include "exports/export_text.h"
#include "util/utf8_text.h"

namespace trevanto::exports {

namespace {

constexpr std::string_view kEol = "\r\n";
constexpr std::string_view kGroundspeakNs = "http://www.groundspeak.com/cache/1/0/1";
constexpr std::string_view kGsakNs = "http://www.gsak.net/xmlv1/6";

// The shortest text that reads back as the same double, in fixed notation ("2", "1.5").
void append_shortest(std::string& out, double value) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

void append_int(std::string& out, std::int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

const char* flag_text(bool value) { return value ? "True" : "False"; }

bool is_blank(const std::optional<std::string>& text) { return !text || util::trim_unicode(*text).empty(); }

// The same with one attribute on the start tag.
void text_line_attr(std::string& out, std::string_view indent, std::string_view tag, std::string_view attr,
                    std::string_view attr_value, std::string_view text) {
  out.append(indent);
  out.push_back('<');
  out.append(tag);
  out.push_back(' ');
  out.append(attr);
  out.append("=\"");
  append_xml_escaped(out, attr_value);
  out.append("\">");
  append_xml_escaped(out, text);
  out.append("</");
  out.append(tag);
  out.push_back('>');
  out.append(kEol);
}

void wpt_start(std::string& out, double lat, double lon) {
  out.append("  <wpt lat=\"");
  append_fixed(out, lat, 6);
  out.append("\" lon=\"");
  append_fixed(out, lon, 6);
  out.append("\">");
  out.append(kEol);
}

const std::string& text_or_empty(const std::optional<std::string>& text) {
  static const std::string empty;
  return text ? *text : empty;
}

// The first of the texts that is present, else empty.
const std::string& first_present(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a ? *a : text_or_empty(b);
}

void append_description(std::string& out, const db::CacheRecord& c) {
  std::string text;
  text.reserve(c.name.size() + 48);
  text.append(c.name);
  text.append(" by ");
  text.append(first_present(c.owner, c.placed_by));
  text.append(", ");
  text.append(c.cache_type);
  text.append(" (");
  if (c.difficulty)
    append_shortest(text, *c.difficulty);
  else
    text.push_back('?');
  text.push_back('/');
  if (c.terrain)
    append_shortest(text, *c.terrain);
  else
    text.push_back('?');
  text.push_back(')');
  append_element_line(out, "    ", "desc", text);
}

void append_attributes(std::string& out, const std::vector<db::CacheAttributeRecord>& attributes) {
  if (attributes.empty()) {
    out.append("      <groundspeak:attributes />");
    out.append(kEol);
    return;
  }
  out.append("      <groundspeak:attributes>");
  out.append(kEol);
  for (const auto& a : attributes) {
    out.append("        <groundspeak:attribute id=\"");
    append_int(out, a.attribute_id);
    out.append(a.inc ? "\" inc=\"1\">" : "\" inc=\"0\">");
    append_xml_escaped(out, a.name);
    out.append("</groundspeak:attribute>");
    out.append(kEol);
  }
  out.append("      </groundspeak:attributes>");
  out.append(kEol);
}

void append_logs(std::string& out, const std::vector<db::CacheLogRecord>& logs) {
  if (logs.empty()) {
    out.append("      <groundspeak:logs />");
    out.append(kEol);
    return;
  }
  out.append("      <groundspeak:logs>");
  out.append(kEol);
  for (const auto& log : logs) {
    out.append("        <groundspeak:log id=\"");
    append_xml_escaped(out, log.log_id);
    out.append("\">");
    out.append(kEol);
    append_element_line(out, "          ", "groundspeak:date", log.log_date);
    append_element_line(out, "          ", "groundspeak:type", log.log_type);
    if (log.finder_id && !log.finder_id->empty())
      text_line_attr(out, "          ", "groundspeak:finder", "id", *log.finder_id, log.finder);
    else
      append_element_line(out, "          ", "groundspeak:finder", log.finder);
    text_line_attr(out, "          ", "groundspeak:text", "encoded", flag_text(log.encoded), log.text);
    if (log.log_lat && log.log_lon) {
      out.append("          <groundspeak:log_wpt lat=\"");
      append_fixed(out, *log.log_lat, 6);
      out.append("\" lon=\"");
      append_fixed(out, *log.log_lon, 6);
      out.append("\" />");
      out.append(kEol);
    }
    out.append("        </groundspeak:log>");
    out.append(kEol);
  }
  out.append("      </groundspeak:logs>");
  out.append(kEol);
}

void append_gsak_extension(std::string& out, const db::CacheRecord& c) {
  const bool favorites = c.favorite_points && *c.favorite_points >= 0;
  const bool found_date = !is_blank(c.found_date);
  const bool note = !is_blank(c.personal_note);
  if (!c.has_corrected_coords && !found_date && !favorites && !note) return;
  out.append("    <gsak:wptExtension xmlns:gsak=\"");
  out.append(kGsakNs);
  out.append("\">");
  out.append(kEol);
  if (favorites) {
    out.append("      <gsak:FavPoints>");
    append_int(out, *c.favorite_points);
    out.append("</gsak:FavPoints>");
    out.append(kEol);
  }
  if (c.has_corrected_coords) {
    if (c.orig_lat && c.orig_lon) {
      out.append("      <gsak:LatBeforeCorrect>");
      append_fixed(out, *c.orig_lat, 6);
      out.append("</gsak:LatBeforeCorrect>");
      out.append(kEol);
      out.append("      <gsak:LonBeforeCorrect>");
      append_fixed(out, *c.orig_lon, 6);
      out.append("</gsak:LonBeforeCorrect>");
      out.append(kEol);
    } else {
      out.append("      <gsak:IsCorrected>true</gsak:IsCorrected>");
      out.append(kEol);
    }
  }
  if (found_date) append_element_line(out, "      ", "gsak:UserFound", util::trim_unicode(*c.found_date));
  if (note) append_element_line(out, "      ", "gsak:GcNote", util::trim_unicode(*c.personal_note));
  out.append("    </gsak:wptExtension>");
  out.append(kEol);
}

// Whether our GPX reader, deriving the parent from the code ("GC" + the code without its first two
// characters), would miss the waypoint's stored parent.
bool needs_parent_element(const db::WaypointRecord& w) {
  const std::size_t prefix = util::utf8_prefix_bytes(w.code, 2);
  if (prefix >= w.code.size()) return true;
  std::string derived = "GC";
  derived.append(w.code, prefix, std::string::npos);
  return !util::iequals_ascii(derived, w.parent_gc_code);
}

struct Bounds {
  double min_lat = std::numeric_limits<double>::infinity();
  double max_lat = -std::numeric_limits<double>::infinity();
  double min_lon = std::numeric_limits<double>::infinity();
  double max_lon = -std::numeric_limits<double>::infinity();

  void add(double lat, double lon) {
    if (!std::isnan(lat)) {
      min_lat = std::min(min_lat, lat);
      max_lat = std::max(max_lat, lat);
    }
    if (!std::isnan(lon)) {
      min_lon = std::min(min_lon, lon);
      max_lon = std::max(max_lon, lon);
    }
  }
};

std::size_t text_size(const std::optional<std::string>& text) { return text ? text->size() : 0; }

// An upper estimate of the bytes a cache adds: its texts with room for entities, and the fixed markup. A
// buffer reserved this large is never copied while it grows, and pages it does not use cost no memory.
std::size_t cache_estimate(const db::FullCacheRecord& full, bool inline_waypoints) {
  const db::CacheRecord& c = full.cache;
  std::size_t texts = 3 * c.name.size() + c.gc_code.size() + 2 * c.cache_type.size() + c.container.size() +
                      text_size(c.short_description) + text_size(c.long_description) +
                      text_size(c.encoded_hints) + text_size(c.url) + text_size(c.gpx_desc) +
                      text_size(c.sym) + 2 * text_size(c.owner) + 2 * text_size(c.placed_by) +
                      text_size(c.personal_note);
  std::size_t markup = 2048;
  for (const auto& a : full.attributes) texts += a.name.size(), markup += 96;
  for (const auto& l : full.logs)
    texts += l.text.size() + l.finder.size() + l.log_type.size() + l.log_date.size(), markup += 384;
  if (inline_waypoints)
    for (const auto& w : full.waypoints)
      texts += 2 * w.name.size() + 2 * w.waypoint_type.size() + text_size(w.comment) + text_size(w.url),
          markup += 512;
  return markup + texts + texts / 2;
}

}  // namespace

void write_gpx_header(std::string& out, std::string_view name, double min_lat, double max_lat, double min_lon,
                      double max_lon) {
  out.append("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  out.append(kEol);
  out.append(
      "<gpx xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" version=\"1.0\" "
      "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/0 http://www.topografix.com/GPX/1/0/gpx.xsd "
      "http://www.groundspeak.com/cache/1/0/1 http://www.groundspeak.com/cache/1/0/1/cache.xsd\" "
      "creator=\"Trevanto ");
  out.append(app::kAppVersion);
  out.append("\" xmlns=\"http://www.topografix.com/GPX/1/0\">");
  out.append(kEol);
  append_element_line(out, "  ", "name", name);
  out.append("  <desc>Geocache file generated by Trevanto</desc>");
  out.append(kEol);
  out.append("  <author>Trevanto</author>");
  out.append(kEol);
  out.append("  <keywords>cache, geocache, groundspeak</keywords>");
  out.append(kEol);
  if (std::isfinite(min_lat) && std::isfinite(min_lon)) {
    out.append("  <bounds minlat=\"");
    append_fixed(out, min_lat, 6);
    out.append("\" minlon=\"");
    append_fixed(out, min_lon, 6);
    out.append("\" maxlat=\"");
    append_fixed(out, max_lat, 6);
    out.append("\" maxlon=\"");
    append_fixed(out, max_lon, 6);
    out.append("\" />");
    out.append(kEol);
  }
}

std::uint64_t write_gpx_cache(std::string& out, const db::FullCacheRecord& full) {
  const db::CacheRecord& c = full.cache;
  wpt_start(out, c.lat, c.lon);
  if (c.elevation && std::isfinite(*c.elevation)) {
    out.append("    <ele>");
    append_fixed(out, *c.elevation, 1);
    out.append("</ele>");
    out.append(kEol);
  }
  if (!is_blank(c.placed_date)) {
    if (c.placed_date->find('T') != std::string::npos) {
      append_element_line(out, "    ", "time", *c.placed_date);
    } else {
      out.append("    <time>");
      append_xml_escaped(out, *c.placed_date);
      out.append("T00:00:00Z</time>");
      out.append(kEol);
    }
  }
  append_element_line(out, "    ", "name", c.gc_code);
  if (c.gpx_desc)
    append_element_line(out, "    ", "desc", *c.gpx_desc);
  else
    append_description(out, c);
  if (c.url) {
    append_element_line(out, "    ", "url", *c.url);
  } else {
    out.append("    <url>");
    append_xml_escaped(out, db::kCacheShortLinkBase);
    append_xml_escaped(out, c.gc_code);
    out.append("</url>");
    out.append(kEol);
  }
  append_element_line(out, "    ", "urlname", c.name);
  if (c.found)
    append_element_line(out, "    ", "sym", "Geocache Found");
  else
    append_element_line(out, "    ", "sym", c.sym ? std::string_view(*c.sym) : std::string_view("Geocache"));
  out.append("    <type>Geocache|");
  append_xml_escaped(out, c.cache_type);
  out.append("</type>");
  out.append(kEol);

  out.append("    <groundspeak:cache id=\"");
  if (c.cache_id && !c.cache_id->empty())
    append_xml_escaped(out, *c.cache_id);
  else
    out.push_back('0');
  out.append("\" available=\"");
  out.append(flag_text(c.available));
  out.append("\" archived=\"");
  out.append(flag_text(c.archived));
  out.append("\" xmlns:groundspeak=\"");
  out.append(kGroundspeakNs);
  out.append("\">");
  out.append(kEol);
  append_element_line(out, "      ", "groundspeak:name", c.name);
  append_element_line(out, "      ", "groundspeak:placed_by", first_present(c.placed_by, c.owner));
  if (c.owner_id && !c.owner_id->empty())
    text_line_attr(out, "      ", "groundspeak:owner", "id", *c.owner_id,
                   first_present(c.owner, c.placed_by));
  else
    append_element_line(out, "      ", "groundspeak:owner", first_present(c.owner, c.placed_by));
  append_element_line(out, "      ", "groundspeak:type", c.cache_type);
  append_element_line(out, "      ", "groundspeak:container", c.container);
  append_attributes(out, full.attributes);
  if (c.difficulty) {
    out.append("      <groundspeak:difficulty>");
    append_shortest(out, *c.difficulty);
    out.append("</groundspeak:difficulty>");
    out.append(kEol);
  }
  if (c.terrain) {
    out.append("      <groundspeak:terrain>");
    append_shortest(out, *c.terrain);
    out.append("</groundspeak:terrain>");
    out.append(kEol);
  }
  append_element_line(out, "      ", "groundspeak:country", text_or_empty(c.country));
  append_element_line(out, "      ", "groundspeak:state", text_or_empty(c.state));
  text_line_attr(out, "      ", "groundspeak:short_description", "html", flag_text(c.short_description_html),
                 text_or_empty(c.short_description));
  text_line_attr(out, "      ", "groundspeak:long_description", "html", flag_text(c.long_description_html),
                 text_or_empty(c.long_description));
  append_element_line(out, "      ", "groundspeak:encoded_hints", text_or_empty(c.encoded_hints));
  append_logs(out, full.logs);
  out.append("    </groundspeak:cache>");
  out.append(kEol);
  append_gsak_extension(out, c);
  out.append("  </wpt>");
  out.append(kEol);
  return full.logs.size();
}

void write_gpx_waypoint(std::string& out, const db::WaypointRecord& w) {
  wpt_start(out, w.lat, w.lon);
  append_element_line(out, "    ", "name", w.code);
  append_element_line(out, "    ", "cmt", text_or_empty(w.comment));
  append_element_line(out, "    ", "desc", w.name);
  if (w.url && !w.url->empty()) append_element_line(out, "    ", "url", *w.url);
  append_element_line(out, "    ", "urlname", w.name);
  append_element_line(out, "    ", "sym", w.waypoint_type);
  out.append("    <type>Waypoint|");
  append_xml_escaped(out, w.waypoint_type);
  out.append("</type>");
  out.append(kEol);
  if (needs_parent_element(w)) {
    out.append("    <gsak:wptExtension xmlns:gsak=\"");
    out.append(kGsakNs);
    out.append("\">");
    out.append(kEol);
    append_element_line(out, "      ", "gsak:Parent", w.parent_gc_code);
    out.append("    </gsak:wptExtension>");
    out.append(kEol);
  }
  out.append("  </wpt>");
  out.append(kEol);
}

void write_gpx_footer(std::string& out) {
  out.append("</gpx>");
  out.append(kEol);
}

namespace {

// Appends "Trevanto Export" to `text`, calling `piece_done(text)` after each cache and waypoint; answers the
// counts (the text is the caller's).
template <typename PieceDone>
GpxDocument append_gpx_document(std::string& text, const std::vector<db::FullCacheRecord>& caches,
                                bool inline_waypoints, PieceDone&& piece_done) {
  GpxDocument counts;
  Bounds bounds;
  for (const auto& full : caches) {
    bounds.add(full.cache.lat, full.cache.lon);
    if (inline_waypoints)
      for (const auto& w : full.waypoints) bounds.add(w.lat, w.lon);
  }
  write_gpx_header(text, "Trevanto Export", bounds.min_lat, bounds.max_lat, bounds.min_lon, bounds.max_lon);
  for (const auto& full : caches) {
    counts.logs += write_gpx_cache(text, full);
    piece_done(text);
  }
  if (inline_waypoints) {
    for (const auto& full : caches) {
      for (const auto& w : full.waypoints) {
        write_gpx_waypoint(text, w);
        ++counts.waypoints;
        piece_done(text);
      }
    }
  }
  write_gpx_footer(text);
  return counts;
}

}  // namespace

GpxDocument build_gpx_document(const std::vector<db::FullCacheRecord>& caches, bool inline_waypoints) {
  std::size_t estimate = 512;
  for (const auto& full : caches) estimate += cache_estimate(full, inline_waypoints);
  std::string text;
  text.reserve(std::max(2048 * caches.size() + 512, estimate));
  GpxDocument doc = append_gpx_document(text, caches, inline_waypoints, [](std::string&) {});
  doc.text = std::move(text);
  return doc;
}

GpxDocument stream_gpx_document(const std::vector<db::FullCacheRecord>& caches, bool inline_waypoints,
                                std::size_t piece_bytes, const std::function<void(std::string_view)>& sink) {
  std::string text;
  text.reserve(piece_bytes + (64u << 10));
  GpxDocument counts = append_gpx_document(text, caches, inline_waypoints, [&](std::string& built) {
    if (built.size() < piece_bytes) return;
    sink(built);
    built.clear();
  });
  if (!text.empty()) sink(text);
  return counts;
}

std::optional<GpxDocument> build_gpx_waypoints_document(const std::vector<db::FullCacheRecord>& caches) {
  std::uint64_t count = 0;
  for (const auto& full : caches) count += full.waypoints.size();
  if (count == 0) return std::nullopt;
  GpxDocument doc;
  doc.text.reserve(384 * count + 512);
  Bounds bounds;
  for (const auto& full : caches)
    for (const auto& w : full.waypoints) bounds.add(w.lat, w.lon);
  write_gpx_header(doc.text, "Trevanto Waypoints Export", bounds.min_lat, bounds.max_lat, bounds.min_lon,
                   bounds.max_lon);
  for (const auto& full : caches)
    for (const auto& w : full.waypoints) write_gpx_waypoint(doc.text, w);
  doc.waypoints = count;
  write_gpx_footer(doc.text);
  return doc;
}

}  // namespace trevanto::exports

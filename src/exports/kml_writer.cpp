#include "exports/kml_writer.h"

#include <algorithm>
#include <map>

#include "exports/export_text.h"
#include "util/utf8_text.h"

namespace trevanto::exports {

namespace {

constexpr std::string_view kEol = "\r\n";
constexpr std::string_view kIconHost = "http://maps.google.com";

struct KmlStyle {
  std::string_view id;
  std::string_view color;
  std::string_view icon;
};

constexpr KmlStyle kStyles[] = {
    {"style_tradi", "ff81b910", "/mapfiles/kml/paddle/grn-circle.png"},
    {"style_multi", "ff0b9ef5", "/mapfiles/kml/paddle/ylw-circle.png"},
    {"style_mystery", "fff6823b", "/mapfiles/kml/paddle/blu-circle.png"},
    {"style_earth", "ffd4b606", "/mapfiles/kml/paddle/ltblu-circle.png"},
    {"style_virtual", "fff755a8", "/mapfiles/kml/paddle/purple-circle.png"},
    {"style_letterbox", "ff9948ec", "/mapfiles/kml/paddle/pink-circle.png"},
    {"style_wherigo", "fff16663", "/mapfiles/kml/paddle/purple-stars.png"},
    {"style_event", "ff4444ef", "/mapfiles/kml/paddle/red-circle.png"},
    {"style_found", "ff08b3ea", "/mapfiles/kml/paddle/ylw-stars.png"},
    {"style_archived", "ff8b7464", "/mapfiles/kml/paddle/wht-blank.png"},
    {"style_other", "ffb8a394", "/mapfiles/kml/paddle/wht-circle.png"},
    {"style_waypoint", "fff8bd38", "/mapfiles/kml/shapes/placemark_square.png"},
};

constexpr KmlLabels kGerman{"Typ",         "Größe",         "Koordinaten", "Versteckt von",  "Funddatum",
                            "Notiz",       "Benutzerdaten", "Hinweis",     "Listing öffnen", "Archiviert",
                            "Deaktiviert", "Gefunden",      "Aktiv",       "Unterwegpunkte"};
constexpr KmlLabels kEnglish{"Type",          "Size",      "Coordinates", "Placed By",      "Found Date",
                             "Personal Note", "User Data", "Hint",        "Open Listing",   "Archived",
                             "Disabled",      "Found",     "Active",      "Child Waypoints"};

bool has_text(const std::optional<std::string>& text) { return text && !text->empty(); }

void line(std::string& out, std::string_view indent, std::string_view content) {
  out.append(indent);
  out.append(content);
  out.append(kEol);
}

void append_cdata_description(std::string& out, std::string_view balloon) {
  out.append("        <description><![CDATA[");
  std::size_t pos = 0;
  while (true) {
    const auto hit = balloon.find("]]>", pos);
    if (hit == std::string_view::npos) break;
    out.append(balloon.substr(pos, hit - pos));
    out.append("]]]]><![CDATA[>");
    pos = hit + 3;
  }
  out.append(balloon.substr(pos));
  out.append("]]></description>");
  out.append(kEol);
}

void append_point(std::string& out, double lon, double lat) {
  out.append("        <Point><coordinates>");
  append_fixed(out, lon, 6);
  out.push_back(',');
  append_fixed(out, lat, 6);
  out.append(",0</coordinates></Point>");
  out.append(kEol);
}

std::string_view status_word(const db::CacheRecord& c, const KmlLabels& labels) {
  switch (cache_status(c)) {
    case CacheStatus::Archived:
      return labels.archived;
    case CacheStatus::Found:
      return labels.found;
    case CacheStatus::Active:
      return labels.active;
    case CacheStatus::Disabled:
      break;
  }
  return labels.disabled;
}

void append_cache_placemark(std::string& out, const db::CacheRecord& c, const KmlLabels& labels) {
  line(out, "      ", "<Placemark>");
  out.append("        <name>");
  append_xml_escaped(out, c.gc_code);
  out.append(" - ");
  append_xml_escaped(out, c.name);
  out.append("</name>");
  out.append(kEol);
  out.append("        <styleUrl>#");
  out.append(kml_style_id(c));
  out.append("</styleUrl>");
  out.append(kEol);
  append_cdata_description(out, build_kml_cache_balloon(c, labels));
  append_point(out, c.lon, c.lat);
  line(out, "      ", "</Placemark>");
}

void append_waypoint_placemark(std::string& out, const db::WaypointRecord& w, const KmlLabels& labels) {
  line(out, "      ", "<Placemark>");
  out.append("        <name>");
  append_xml_escaped(out, w.code);
  out.append(" (");
  append_xml_escaped(out, w.parent_gc_code);
  out.append(") - ");
  append_xml_escaped(out, w.name);
  out.append("</name>");
  out.append(kEol);
  line(out, "        ", "<styleUrl>#style_waypoint</styleUrl>");
  append_cdata_description(out, build_kml_waypoint_balloon(w, labels));
  append_point(out, w.lon, w.lat);
  line(out, "      ", "</Placemark>");
}

}  // namespace

const KmlLabels& kml_labels(bool german) { return german ? kGerman : kEnglish; }

std::string_view kml_style_id(const db::CacheRecord& cache) {
  if (cache.archived) return "style_archived";
  if (cache.found) return "style_found";
  switch (cache_type_group(cache.cache_type)) {
    case CacheTypeGroup::Traditional:
      return "style_tradi";
    case CacheTypeGroup::Multi:
      return "style_multi";
    case CacheTypeGroup::Mystery:
      return "style_mystery";
    case CacheTypeGroup::Earth:
      return "style_earth";
    case CacheTypeGroup::Virtual:
      return "style_virtual";
    case CacheTypeGroup::Letterbox:
      return "style_letterbox";
    case CacheTypeGroup::Wherigo:
      return "style_wherigo";
    case CacheTypeGroup::Event:
      return "style_event";
    case CacheTypeGroup::Lab:
    case CacheTypeGroup::Other:
      break;
  }
  return "style_other";
}

std::string build_kml_cache_balloon(const db::CacheRecord& c, const KmlLabels& labels) {
  std::string out;
  out.reserve(512);
  out.append("<b>");
  append_xml_escaped(out, c.gc_code);
  out.append(" — ");
  append_xml_escaped(out, c.name);
  out.append("</b><br/>");

  out.append(labels.type);
  out.append(": ");
  append_xml_escaped(out, c.cache_type);
  out.append(" | D/T: ");
  out.append(format_rating(c.difficulty));
  out.append(" / ");
  out.append(format_rating(c.terrain));
  out.append(" | ");
  out.append(labels.size);
  out.append(": ");
  append_xml_escaped(out, c.container);
  out.append("<br/>");

  out.append("Status: ");
  out.append(status_word(c, labels));
  out.append(" | ");
  out.append(labels.coordinates);
  out.append(": ");
  append_xml_escaped(out, format_ddm(c.lat, c.lon));
  if (c.favorite_points) {
    out.append(" | Fav: ");
    out.append(std::to_string(*c.favorite_points));
  }
  out.append("<br/>");

  if (has_text(c.owner)) {
    out.append("Owner: ");
    append_xml_escaped(out, *c.owner);
    if (has_text(c.placed_by) && *c.placed_by != *c.owner) {
      out.append(" (");
      out.append(labels.placed_by);
      out.append(": ");
      append_xml_escaped(out, *c.placed_by);
      out.push_back(')');
    }
    out.append("<br/>");
  }
  if (has_text(c.found_date)) {
    out.append(labels.found_date);
    out.append(": ");
    append_xml_escaped(out, *c.found_date);
    out.append("<br/>");
  }
  if (auto note = trimmed_text(c.personal_note)) {
    out.append(labels.note);
    out.append(": ");
    append_xml_escaped(out, *note);
    out.append("<br/>");
  }
  const std::optional<std::string>* user_data[] = {&c.user_data_1, &c.user_data_2, &c.user_data_3,
                                                   &c.user_data_4};
  for (int n = 0; n < 4; ++n) {
    if (!trimmed_text(*user_data[n])) continue;
    out.append(labels.user_data);
    out.push_back(' ');
    out.push_back(static_cast<char>('1' + n));
    out.append(": ");
    append_xml_escaped(out, **user_data[n]);
    out.append("<br/>");
  }
  if (trimmed_text(c.encoded_hints)) {
    out.append(labels.hint);
    out.append(": ");
    append_xml_escaped(out, *c.encoded_hints);
    out.append("<br/>");
  }
  out.append("<a href=\"");
  append_xml_escaped(out, web_listing_url(c));
  out.append("\">");
  out.append(labels.open_listing);
  out.append("</a>");
  return out;
}

std::string build_kml_waypoint_balloon(const db::WaypointRecord& w, const KmlLabels& labels) {
  std::string out;
  out.reserve(256);
  out.append("<b>");
  append_xml_escaped(out, w.code);
  out.append(" — ");
  append_xml_escaped(out, w.name);
  out.append("</b> (");
  append_xml_escaped(out, w.waypoint_type);
  out.append(")<br/>Cache: ");
  append_xml_escaped(out, w.parent_gc_code);
  out.append("<br/>");
  out.append(labels.coordinates);
  out.append(": ");
  append_xml_escaped(out, format_ddm(w.lat, w.lon));
  if (trimmed_text(w.comment)) {
    out.append("<br/>");
    append_xml_escaped(out, *w.comment);
  }
  return out;
}

KmlDocument build_kml_document(const std::vector<db::FullCacheRecord>& caches, std::string_view doc_name,
                               bool german) {
  const KmlLabels& labels = kml_labels(german);
  KmlDocument doc;
  std::string& out = doc.text;
  out.reserve(1024 * caches.size() + 2048);
  line(out, "", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  line(out, "", "<kml xmlns=\"http://www.opengis.net/kml/2.2\">");
  line(out, "  ", "<Document>");
  append_element_line(out, "    ", "name", doc_name);
  line(out, "    ", "<description>Exported by Trevanto</description>");
  for (const auto& style : kStyles) {
    out.append("    <Style id=\"");
    out.append(style.id);
    out.append("\">");
    out.append(kEol);
    line(out, "      ", "<IconStyle>");
    out.append("        <color>");
    out.append(style.color);
    out.append("</color>");
    out.append(kEol);
    line(out, "        ", "<scale>1.0</scale>");
    out.append("        <Icon><href>");
    out.append(kIconHost);
    out.append(style.icon);
    out.append("</href></Icon>");
    out.append(kEol);
    line(out, "      ", "</IconStyle>");
    line(out, "    ", "</Style>");
  }

  // Folders by type in byte order of the stored text; the caches keep their load order inside.
  std::map<std::string_view, std::vector<const db::CacheRecord*>> by_type;
  bool any_waypoint = false;
  for (const auto& full : caches) {
    by_type[full.cache.cache_type].push_back(&full.cache);
    any_waypoint = any_waypoint || !full.waypoints.empty();
  }
  for (const auto& [type, members] : by_type) {
    line(out, "    ", "<Folder>");
    append_element_line(out, "      ", "name", type);
    for (const auto* c : members) append_cache_placemark(out, *c, labels);
    line(out, "    ", "</Folder>");
  }
  if (any_waypoint) {
    line(out, "    ", "<Folder>");
    out.append("      <name>");
    out.append(labels.waypoint_folder);
    out.append("</name>");
    out.append(kEol);
    for (const auto& full : caches) {
      for (const auto& w : full.waypoints) {
        append_waypoint_placemark(out, w, labels);
        ++doc.waypoints;
      }
    }
    line(out, "    ", "</Folder>");
  }
  line(out, "  ", "</Document>");
  line(out, "", "</kml>");
  return doc;
}

}  // namespace trevanto::exports

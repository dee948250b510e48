/*
 * Reads GPX text and hands a sink one entry per `wpt` element: a cache, an additional waypoint or
 * a skip mark. Bytes go from a ByteSource through Feeder, which drops byte order marks, checks
 * UTF-8 and runs two scanners, into the pull reader of libxml2. The read loop has each outer `wpt`
 * expanded into a small tree, turns it into an entry by the rules below, and moves on, so the
 * document is not held as one tree. The functions that return a GpxDocument gather the entries and
 * then link coordinate corrections to their caches, which must come last because a waypoint may
 * stand before or after its cache. Any failure ends the read with an exception, and entries
 * already given to the sink are not taken back.
 */
#include "import/gpx_reader.h"

#include <fcntl.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>

#include "import/import_text.h"
#include "util/error.h"
#include "util/input_file.h"
#include "util/utf8_text.h"

namespace trevanto::import {
namespace {

// ---------------------------------------------------------------------------------------------
// Tree helpers over one expanded `wpt` element.

std::string_view local_name(const xmlNode* node) {
  // libxml2 keeps a namespace prefix apart from the name, so `groundspeak:cache` yields "cache"
  // and names match whatever their namespace. The view points into the tree and dies with it.
  return node->name ? std::string_view(reinterpret_cast<const char*>(node->name)) : std::string_view();
}

std::string_view node_content(const xmlNode* node) {
  return node->content ? std::string_view(reinterpret_cast<const char*>(node->content)) : std::string_view();
}

// The parser options turn CDATA into plain text nodes; the second type matters for a tree that was
// built without them.
bool is_char_data(const xmlNode* node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

// The next node in document order inside the subtree of `root`, or nullptr.
const xmlNode* next_in_subtree(const xmlNode* node, const xmlNode* root) {
  // Walks without recursion, so deep nesting costs no stack. Children come first, then the next
  // sibling, then the nearest ancestor's sibling. The climb stops at `root` before its own sibling
  // is looked at, which keeps the walk from running into the next `wpt`.
  if (node->type == XML_ELEMENT_NODE && node->children) return node->children;
  while (node && node != root) {
    if (node->next) return node->next;
    node = node->parent;
  }
  return nullptr;
}

bool has_name(const xmlNode* node, const char* name) {
  return node->name && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Looks at direct children and takes the first match, so the `name` of a nested `cache` is not
// mistaken for the `name` of the `wpt` around it. The comparison respects case, unlike the one for
// extension values.
const xmlNode* find_child_element(const xmlNode* parent, const char* name) {
  for (const xmlNode* child = parent->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && has_name(child, name)) return child;
  }
  return nullptr;
}

// The element's texts: its character data, comments and the character data that opens each child element.
std::optional<std::string> read_element_text(const xmlNode* element) {
  // A missing element, an empty one and one with nothing but white space all give nullopt, so that
  // a caller's chain of fallbacks moves on instead of stopping at an empty string.
  if (!element) return std::nullopt;
  // The usual case of a single text node is trimmed in place, without first building a joined
  // string.
  if (const xmlNode* only = element->children; only && !only->next && is_char_data(only)) {
    const auto trimmed = util::trim_unicode(node_content(only));
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
  }
  std::string text;
  for (const xmlNode* child = element->children; child; child = child->next) {
    // For example `a<b>c<i>d</i></b>e` gives "ace": the text that opens `b` is taken, what lies
    // deeper is not.
    if (is_char_data(child) || child->type == XML_COMMENT_NODE) {
      text += node_content(child);
    } else if (child->type == XML_ELEMENT_NODE && child->children && is_char_data(child->children)) {
      text += node_content(child->children);
    }
  }
  const auto trimmed = util::trim_unicode(text);
  if (trimmed.empty()) return std::nullopt;
  // Equal sizes mean that nothing was trimmed, so the joined string can be returned without
  // another copy.
  if (trimmed.size() == text.size()) return text;
  return std::string(trimmed);
}

// The lookup may give nullptr, which read_element_text accepts as a missing element.
std::optional<std::string> child_text(const xmlNode* parent, const char* name) {
  return read_element_text(find_child_element(parent, name));
}

// An attribute without a namespace prefix, untrimmed.
std::optional<std::string> attribute_value(const xmlNode* element, const char* name) {
  if (!element) return std::nullopt;
  for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
    if (attr->ns || !attr->name || std::strcmp(reinterpret_cast<const char*>(attr->name), name) != 0)
      continue;
    const xmlNode* only = attr->children;
    // `id=""` is present but empty, and differs here from a missing attribute, which gives
    // nullopt. trimmed_attribute treats both alike.
    if (!only) return std::string();
    if (!only->next && is_char_data(only) && only->content) return std::string(node_content(only));
    break;  // a value of several nodes: libxml2 joins them
  }
  // Also reached when no attribute matched, in which case libxml2 returns null. A value it does
  // return is allocated for the caller and has to be released with xmlFree, so it is copied first.
  xmlChar* value = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name));
  if (!value) return std::nullopt;
  std::string out(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return out;
}

std::optional<std::string> trimmed_attribute(const xmlNode* element, const char* name) {
  auto value = attribute_value(element, name);
  if (!value) return std::nullopt;
  auto trimmed = util::trim_unicode(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// A missing value counts as false, and so does "1"; the extension flag for corrected coordinates
// is the one that accepts "1" as well.
bool is_true(const std::optional<std::string>& value) { return value && util::iequals_ascii(*value, "true"); }

std::optional<double> real_of(const std::optional<std::string>& text) {
  return text ? parse_real(*text) : std::nullopt;
}

// The first `count` characters (not bytes) of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count) {
  // Steps over a lead byte and then its continuation bytes (10xxxxxx), so a character is never cut
  // in half. For "ÄB1" and a count of 2 the result is "ÄB", three bytes long. A shorter text is
  // returned whole.
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

// Each character has exactly one byte that is not a continuation byte, so counting those counts
// characters. This relies on the text being valid UTF-8.
std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Extension values, gathered in one walk over the `wpt` subtree (names ignore ASCII case).

struct ExtensionValues {
  // One true value is enough; a later element saying "false" does not clear it.
  bool corrected = false;
  // The last usable number wins for these two, and an unreadable one leaves the earlier value
  // standing.
  std::optional<double> lat_before;
  std::optional<double> lon_before;
  // The `_seen` flags mark that the first element of the kind was met, even when its value was
  // unusable. Later duplicates are then ignored instead of filling the gap.
  bool fav_seen = false;
  std::optional<std::int64_t> favorite_points;
  bool note_seen = false;
  std::optional<std::string> personal_note;
  // Has no flag of its own: the first text that normalizes to a date wins, so an unreadable one
  // does not block a later one.
  std::optional<std::string> explicit_found_date;
  bool parent_seen = false;
  // Upper case and trimmed; stays empty when the `parent` element does not open with text.
  std::string parent_code;
};

// Goes through the whole subtree because programs wrap their extensions at different depths. One
// pass serves all the values, and the name alone decides, not the namespace or the enclosing
// element.
ExtensionValues read_extension_values(const xmlNode* wpt) {
  ExtensionValues ext;
  for (const xmlNode* node = wpt; node; node = next_in_subtree(node, wpt)) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const auto name = local_name(node);
    if (util::iequals_ascii(name, "corrected") || util::iequals_ascii(name, "IsCorrected") ||
        util::iequals_ascii(name, "userdefined") || util::iequals_ascii(name, "has_corrected_coords")) {
      const auto text = read_element_text(node);
      if (text && (util::iequals_ascii(*text, "true") || *text == "1")) ext.corrected = true;
    } else if (util::iequals_ascii(name, "LatBeforeCorrect")) {
      if (auto value = real_of(read_element_text(node))) ext.lat_before = value;
    } else if (util::iequals_ascii(name, "LonBeforeCorrect")) {
      if (auto value = real_of(read_element_text(node))) ext.lon_before = value;
    } else if (util::iequals_ascii(name, "FavPoints") || util::iequals_ascii(name, "favorite_points")) {
      if (ext.fav_seen) continue;
      ext.fav_seen = true;
      const auto text = read_element_text(node);
      const auto value = text ? parse_integer(*text) : std::nullopt;
      // A negative or unreadable count leaves the value empty rather than 0, so "unknown" stays
      // distinct from "no favorites".
      if (value && *value >= 0) ext.favorite_points = value;
    } else if (util::iequals_ascii(name, "GcNote")) {
      if (ext.note_seen) continue;
      ext.note_seen = true;
      ext.personal_note = read_element_text(node);
    } else if (util::iequals_ascii(name, "UserFound") || util::iequals_ascii(name, "found_date")) {
      if (ext.explicit_found_date) continue;
      const auto text = read_element_text(node);
      if (text) ext.explicit_found_date = normalize_date(*text);
    } else if (util::iequals_ascii(name, "parent")) {
      if (ext.parent_seen) continue;
      ext.parent_seen = true;
      if (node->children && is_char_data(node->children)) {
        ext.parent_code = util::ascii_upper(util::trim_unicode(node_content(node->children)));
      }
    }
  }
  return ext;
}

// ---------------------------------------------------------------------------------------------
// Caches, their attributes and logs.

std::vector<ImportedAttribute> read_attributes(const xmlNode* cache) {
  // Without a list the result is empty, and an attribute whose id is missing or no integer is left
  // out, since nothing else would identify it.
  std::vector<ImportedAttribute> out;
  const xmlNode* list = find_child_element(cache, "attributes");
  if (!list) return out;
  for (const xmlNode* node = list->children; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE || !has_name(node, "attribute")) continue;
    const auto id_text = attribute_value(node, "id");
    const auto id = id_text ? parse_integer(*id_text) : std::nullopt;
    if (!id) continue;
    ImportedAttribute attribute;
    attribute.attribute_id = *id;
    if (const auto inc = attribute_value(node, "inc")) {
      // Just "0" and "false" mean that the attribute does not apply. Any other value, an empty one
      // included, sets `inc`, and a missing one leaves the default of the type.
      attribute.inc = !(util::trim_unicode(*inc) == "0" || util::iequals_ascii(*inc, "false"));
    }
    // An attribute with id 13 and no text is named "Attribute #13".
    attribute.name = read_element_text(node).value_or(fmt::format("Attribute #{}", *id));
    out.push_back(std::move(attribute));
  }
  return out;
}

std::vector<ImportedLog> read_logs(const xmlNode* cache, const std::string& gc_code) {
  std::vector<ImportedLog> out;
  const xmlNode* list = find_child_element(cache, "logs");
  if (!list) return out;
  // Advances for logs with an id of their own too, so it is the log's index among the `log`
  // elements.
  std::size_t position = 0;
  for (const xmlNode* node = list->children; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE || !has_name(node, "log")) continue;
    ImportedLog log;
    log.gc_code = gc_code;
    // A missing date becomes an empty string. The log is still kept, but find_own_found_log passes
    // over it because an empty text does not normalize.
    log.log_date = child_text(node, "date").value_or("");
    if (auto type = child_text(node, "type")) log.log_type = std::move(*type);
    if (const xmlNode* finder = find_child_element(node, "finder")) {
      if (auto name = read_element_text(finder)) log.finder = std::move(*name);
      log.finder_id = trimmed_attribute(finder, "id");
    }
    if (const xmlNode* text = find_child_element(node, "text")) {
      log.text = read_element_text(text).value_or("");
      // The text is stored as it stands in the file; nothing is decoded here, the flag just
      // records the state.
      log.encoded = is_true(attribute_value(text, "encoded"));
    }
    if (const xmlNode* wpt = find_child_element(node, "log_wpt")) {
      log.log_lat = real_of(attribute_value(wpt, "lat"));
      log.log_lon = real_of(attribute_value(wpt, "lon"));
    }
    auto id = trimmed_attribute(node, "id");
    // A log without an id gets one made of code, date and position, such as "GC1AB_2021-06-05_3".
    // The position keeps two logs of the same day apart.
    log.log_id = id ? std::move(*id) : fmt::format("{}_{}_{}", gc_code, log.log_date, position);
    ++position;
    out.push_back(std::move(log));
  }
  return out;
}

// Either part may be empty: the id is missing when no log was matched or when the log's id is not
// a positive integer.
struct FoundLog {
  std::optional<std::string> date;
  std::optional<std::int64_t> log_id;
};

// Combines two sources for the find: the date from an extension and the matching log. The
// extension decides the day, while the log supplies the id and, where both agree on the day, the
// time.
FoundLog derive_found_log(const std::optional<std::string>& explicit_date, bool found,
                          const std::vector<ImportedLog>& logs,
                          const std::optional<std::string>& cacher_name) {
  std::optional<OwnFoundLog> candidate;
  // With a name, that finder's logs alone are considered, even if none matches. The fallback to a
  // lone found log is for files read without a name.
  if (cacher_name) {
    candidate = find_own_found_log(logs, *cacher_name);
  } else if (found) {
    const ImportedLog* only = nullptr;
    // With two or more found logs and no name there is no telling whose find is whose, so the
    // candidate stays empty.
    std::size_t count = 0;
    for (const auto& log : logs) {
      if (!is_found_log_type(log.log_type)) continue;
      ++count;
      only = &log;
    }
    if (count == 1) {
      if (auto date = normalize_log_date(only->log_date))
        candidate = OwnFoundLog{*date, parse_log_id(only->log_id)};
    }
  }
  if (!explicit_date) {
    if (!candidate) return {};
    return {candidate->date, candidate->log_id};
  }
  // The explicit date stands on its own here, even when `found` is false.
  if (!candidate) return {explicit_date, std::nullopt};
  // An explicit "2021-06-05" and a log at "2021-06-05T12:00:00-07:00" give the log's fuller value.
  // A log from another day, or an explicit date that already has a time, leaves the explicit date
  // as it is. The log id is returned in both cases.
  const bool refine = explicit_date->size() == 10 && candidate->date.size() > 10 &&
                      candidate->date.compare(0, 10, *explicit_date) == 0;
  return {refine ? candidate->date : *explicit_date, candidate->log_id};
}

// The plain values of one `wpt`, read once and used for whichever kind of entry it turns out to
// be. The coordinates are known to be in range once read_wpt_values has returned a value.
struct WptValues {
  double lat = 0, lon = 0;
  std::optional<std::string> name, desc, urlname, sym, type, time, cmt, url;
  std::optional<double> elevation;
};

std::optional<WptValues> read_wpt_values(const xmlNode* wpt) {
  WptValues v;
  const auto lat = real_of(attribute_value(wpt, "lat"));
  const auto lon = real_of(attribute_value(wpt, "lon"));
  // Without usable coordinates the whole `wpt` is given up, even if it holds a complete `cache`
  // element.
  if (!lat || !lon || !coordinates_in_range(*lat, *lon)) return std::nullopt;
  v.lat = *lat;
  v.lon = *lon;
  v.name = child_text(wpt, "name");
  v.desc = child_text(wpt, "desc");
  v.urlname = child_text(wpt, "urlname");
  v.sym = child_text(wpt, "sym");
  v.type = child_text(wpt, "type");
  v.time = child_text(wpt, "time");
  v.cmt = child_text(wpt, "cmt");
  // An elevation outside -500 to 9000, both ends included, is dropped while the entry itself is
  // kept.
  if (const auto ele = real_of(child_text(wpt, "ele"));
      ele && std::isfinite(*ele) && *ele >= -500 && *ele <= 9000) {
    v.elevation = ele;
  }
  v.url = child_text(wpt, "url");
  // GPX 1.0 has a `url` element, GPX 1.1 a `link` element with the address in `href`; the first
  // form wins if both occur.
  if (!v.url) {
    if (const xmlNode* link = find_child_element(wpt, "link")) v.url = trimmed_attribute(link, "href");
  }
  return v;
}

// The values a cache and a plain cache share.
void fill_common_cache_values(ImportedCache& cache, const WptValues& v, const ExtensionValues& ext) {
  cache.lat = v.lat;
  cache.lon = v.lon;
  cache.elevation = v.elevation;
  cache.url = v.url;
  cache.gpx_desc = v.desc;
  cache.sym = v.sym;
  // "2005-03-07T08:00:00Z" becomes "2005-03-07". The text is cut, not checked.
  if (v.time) cache.placed_date = first_chars(*v.time, 10);
  // A known coordinate from before the correction implies a correction, even without the flag. The
  // test is for presence, so a latitude of 0.0 counts too.
  cache.has_corrected_coords = ext.corrected || ext.lat_before || ext.lon_before;
  cache.orig_lat = ext.lat_before;
  cache.orig_lon = ext.lon_before;
  cache.favorite_points = ext.favorite_points;
  cache.personal_note = ext.personal_note;
}

GpxEntry read_cache(const xmlNode* cache_node, const WptValues& v, const ExtensionValues& ext,
                    const std::optional<std::string>& cacher_name) {
  auto cache_id = trimmed_attribute(cache_node, "id");
  std::string code;
  // The code comes from the `name` of the `wpt`, or else from the cache id: id "123" gives
  // "GC123". With neither there is nothing to file the cache under, and the entry is skipped.
  if (v.name) {
    code = *v.name;
  } else if (cache_id) {
    code = "GC" + *cache_id;
  } else {
    return GpxSkipped{};
  }
  auto cache = std::make_unique<ImportedCache>();
  cache->gc_code = util::ascii_upper(code);
  // The id is moved away here, so the code must have been built from it before.
  cache->cache_id = std::move(cache_id);
  const auto available = attribute_value(cache_node, "available");
  // The two flags default in opposite directions: a cache is available unless the file says
  // "false", and archived only if the file says "true".
  cache->available = !(available && util::iequals_ascii(*available, "false"));
  cache->archived = is_true(attribute_value(cache_node, "archived"));
  // Falls back from the cache's own name to `urlname`, then `desc`, then the code, which therefore
  // has to be set first.
  cache->name = child_text(cache_node, "name").value_or(v.urlname.value_or(v.desc.value_or(cache->gc_code)));
  if (auto type = child_text(cache_node, "type")) {
    cache->cache_type = std::move(*type);
  } else if (v.type) {
    auto stripped = strip_type_prefix(*v.type);
    // A type consisting of the bare prefix "Geocache|" is empty after stripping and must not
    // replace the default type.
    if (!stripped.empty()) cache->cache_type = std::move(stripped);
  }
  if (auto container = child_text(cache_node, "container")) cache->container = std::move(*container);
  cache->difficulty = real_of(child_text(cache_node, "difficulty"));
  cache->terrain = real_of(child_text(cache_node, "terrain"));
  cache->placed_by = child_text(cache_node, "placed_by");
  // May be nullptr; both readers below accept that and give nullopt.
  const xmlNode* owner = find_child_element(cache_node, "owner");
  cache->owner = read_element_text(owner);
  // Needs `placed_by` to have been read already.
  if (!cache->owner) cache->owner = cache->placed_by;
  cache->owner_id = trimmed_attribute(owner, "id");
  cache->country = child_text(cache_node, "country");
  cache->state = child_text(cache_node, "state");
  if (const xmlNode* shortd = find_child_element(cache_node, "short_description")) {
    cache->short_description = read_element_text(shortd);
    cache->short_description_html = is_true(attribute_value(shortd, "html"));
  }
  if (const xmlNode* longd = find_child_element(cache_node, "long_description")) {
    cache->long_description = read_element_text(longd);
    cache->long_description_html = is_true(attribute_value(longd, "html"));
  }
  cache->encoded_hints = child_text(cache_node, "encoded_hints");
  cache->attributes = read_attributes(cache_node);
  // The code must be final by now, because it goes into each log and into generated log ids.
  cache->logs = read_logs(cache_node, cache->gc_code);

  // Symbol or type can mark the find, and so can a log by the named finder. Must follow read_logs
  // and precede derive_found_log, which uses both results.
  cache->found = is_found_waypoint(v.sym, v.type) ||
                 (cacher_name && find_own_found_log(cache->logs, *cacher_name).has_value());
  const auto found_log = derive_found_log(ext.explicit_found_date, cache->found, cache->logs, cacher_name);
  cache->found_date = found_log.date;
  cache->found_log_id = found_log.log_id;
  fill_common_cache_values(*cache, v, ext);
  return cache;
}

// Returns nullopt when the `wpt` shows no sign of belonging to a cache; the caller then stores it
// as a plain cache. The caller must have made sure that `v.name` is set, as it is dereferenced at
// once.
std::optional<ImportedWaypoint> read_additional_waypoint(const WptValues& v, const ExtensionValues& ext) {
  const std::string& code = *v.name;
  ImportedWaypoint wp;
  // A stated parent is more reliable than one worked out from the code, so it is tried first.
  if (ext.parent_seen && !ext.parent_code.empty()) {
    wp.parent_gc_code = ext.parent_code;
    wp.prefix = first_chars(code, 2);
  } else if ((v.type && util::istarts_with_ascii(*v.type, "Waypoint|")) ||
             (v.url && util::icontains_ascii(*v.url, "wpt.aspx"))) {
    // With two characters or fewer nothing would remain after the prefix, so the whole code serves
    // as the parent and the prefix is left alone.
    if (char_count(code) <= 2) {
      wp.parent_gc_code = util::ascii_upper(code);
    } else {
      // "PK1ABCD" splits into the prefix "PK" and the parent "GC1ABCD". The cut uses the prefix's
      // size in bytes, which may exceed 2 when its characters are not ASCII.
      wp.prefix = first_chars(code, 2);
      wp.parent_gc_code = "GC" + util::ascii_upper(std::string_view(code).substr(wp.prefix.size()));
    }
  } else {
    return std::nullopt;
  }
  // Keeps the spelling of the file; upper case is applied to the parent code alone, not to this
  // one.
  wp.code = code;
  wp.name = v.desc.value_or(v.urlname.value_or(code));
  if (v.type) {
    wp.waypoint_type = strip_waypoint_type_prefix(*v.type);
  } else if (v.sym) {
    wp.waypoint_type = *v.sym;
  }
  wp.lat = v.lat;
  wp.lon = v.lon;
  wp.comment = v.cmt;
  wp.url = v.url;
  return wp;
}

// For a named `wpt` that has neither a `cache` element nor a parent. As with the additional
// waypoint, `v.name` must be set.
GpxEntry read_plain_cache(const WptValues& v, const ExtensionValues& ext) {
  auto cache = std::make_unique<ImportedCache>();
  cache->gc_code = util::ascii_upper(*v.name);
  cache->name = v.urlname.value_or(v.desc.value_or(cache->gc_code));
  if (v.type) {
    cache->cache_type = strip_type_prefix(*v.type);
  } else {
    cache->cache_type = v.sym.value_or("Waypoint");
  }
  cache->container = "Unknown";
  // There are no logs to consult, so the find rests on symbol and type, and its date on the
  // extension value.
  cache->found = is_found_waypoint(v.sym, v.type);
  cache->found_date = ext.explicit_found_date;
  fill_common_cache_values(*cache, v, ext);
  return cache;
}

// ---------------------------------------------------------------------------------------------
// The byte stream handed to libxml2: leading byte order marks removed, UTF-8 checked, no DOCTYPE.

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Bytes read (0 at the end), or -1 with errno set.
  virtual long read(char* buffer, std::size_t size) = 0;
};

// Owns the descriptor from construction on and closes it when destroyed, also when an exception
// leaves the read.
class FileSource : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  ~FileSource() override { ::close(fd_); }
  long read(char* buffer, std::size_t size) override {
    for (;;) {
      const auto n = ::read(fd_, buffer, size);
      // A signal can interrupt the call before any data arrived; that is no failure, so the read
      // is repeated. For other errors errno is left untouched for Feeder to turn into a message.
      if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
  }

 private:
  int fd_;
};

// Holds a view, so the text has to outlive the source. Once it is used up, `n` is 0, which is the
// end signal.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view text) : text_(text) {}
  long read(char* buffer, std::size_t size) override {
    const auto n = std::min(size, text_.size());
    std::memcpy(buffer, text_.data(), n);
    text_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::string_view text_;
};

// Finds a document type declaration before the root element.
class PrologScanner {
 public:
  // Returns false when a DOCTYPE was found.
  bool feed(std::string_view bytes) {
    static constexpr std::string_view kDoctype = "DOCTYPE";
    for (char c : bytes) {
      switch (state_) {
        // Reached as soon as anything but a comment or a processing instruction opens. From then
        // on nothing is examined, so the characters "<!DOCTYPE" inside a description do no harm.
        // State and `matched_` survive between calls, so a keyword split over two chunks is still
        // recognised.
        case State::Done:
          return true;
        case State::Out:
          if (c == '<') state_ = State::Lt;
          break;
        case State::Lt:
          state_ = c == '?' ? State::Pi : c == '!' ? State::Bang : State::Done;
          break;
        case State::Bang:
          if (c == '-') {
            state_ = State::BangDash;
          } else if (c == kDoctype[0]) {
            state_ = State::Word;
            matched_ = 1;
          } else {
            state_ = State::Done;
          }
          break;
        case State::BangDash:
          state_ = c == '-' ? State::Comment : State::Done;
          break;
        case State::Comment:
          if (c == '-') state_ = State::CommentDash;
          break;
        case State::CommentDash:
          state_ = c == '-' ? State::CommentDashDash : State::Comment;
          break;
        case State::CommentDashDash:
          // A further dash stays in this state, so a comment ending in "--->" is closed correctly.
          // The question marks of a processing instruction are handled the same way.
          state_ = c == '>' ? State::Out : c == '-' ? State::CommentDashDash : State::Comment;
          break;
        case State::Pi:
          if (c == '?') state_ = State::PiQuestion;
          break;
        case State::PiQuestion:
          state_ = c == '>' ? State::Out : c == '?' ? State::PiQuestion : State::Pi;
          break;
        case State::Word:
          // The comparison respects case, as XML does; the first differing letter settles that
          // this is no DOCTYPE.
          if (c != kDoctype[matched_]) {
            state_ = State::Done;
            break;
          }
          if (++matched_ == kDoctype.size()) return false;
          break;
      }
    }
    return true;
  }

 private:
  enum class State {
    Out,
    Lt,
    Bang,
    BangDash,
    Comment,
    CommentDash,
    CommentDashDash,
    Pi,
    PiQuestion,
    Word,
    Done
  };
  State state_ = State::Out;
  std::size_t matched_ = 0;
};

// Counts the attributes of every start tag in the raw text, so that a tag with too many ends the file
// before libxml2 parses it (its check for repeated attributes takes time quadratic in their number).
class AttributeScanner {
 public:
  // Exactly this many attributes are accepted; the next one makes feed return false.
  static constexpr std::size_t kMaxAttributes = 1000;

  // False when a start tag has more than kMaxAttributes attributes.
  bool feed(std::string_view bytes) {
    for (const char c : bytes) {
      // Counted in every state, so that line breaks within comments and quoted values are not lost
      // from the reported line.
      if (c == '\n') ++line_;
      switch (state_) {
        case State::Text:
          if (c == '<') state_ = State::Open;
          break;
        case State::Open:  // just after '<'
          if (c == '!') {
            state_ = State::Bang;
            matched_ = 0;
          } else if (c == '?') {
            state_ = State::Pi;
          } else if (c == '/') {
            state_ = State::EndTag;
          } else {
            // The state is set before the character is examined because tag_char may change it
            // again, for instance to Text when the character is '>'.
            state_ = State::Tag;
            attributes_ = 0;
            if (!tag_char(c)) return false;
          }
          break;
        case State::Bang:  // "<!": a comment, a CDATA section or a declaration
          // `matched_` holds the number of dashes seen after "<!". It is reset when a section
          // opens because the same field then counts the closing characters.
          if (matched_ == 0 && c == '-') {
            matched_ = 1;
          } else if (matched_ == 1 && c == '-') {
            state_ = State::Comment;
            matched_ = 0;
          } else if (matched_ == 0 && c == '[') {
            state_ = State::Cdata;
            matched_ = 0;
          } else {
            state_ = State::EndTag;  // a declaration: skipped to its '>'
          }
          break;
        case State::Comment:  // until "-->"
          // The count is capped at 2, so "--->" runs 1, 2, 2 and the '>' then gives 3, which ends
          // the comment. Any other character starts the count over. CDATA uses the same scheme
          // with ']'.
          matched_ = c == '-' ? std::min<std::size_t>(matched_ + 1, 2) : (c == '>' && matched_ == 2 ? 3 : 0);
          if (matched_ == 3) state_ = State::Text;
          break;
        case State::Cdata:  // until "]]>"
          matched_ = c == ']' ? std::min<std::size_t>(matched_ + 1, 2) : (c == '>' && matched_ == 2 ? 3 : 0);
          if (matched_ == 3) state_ = State::Text;
          break;
        case State::Pi:  // until "?>"
          // `question_` tells whether the previous character was a '?'. It is updated after the
          // test, so that the test sees the previous character and not the current one.
          if (c == '>' && question_) state_ = State::Text;
          question_ = c == '?';
          break;
        case State::EndTag:
          if (c == '>') state_ = State::Text;
          break;
        case State::Tag:
          if (!tag_char(c)) return false;
          break;
        case State::Quoted:
          // Just the quote that opened the value closes it. In `a="x=1>'"` the equals sign, the
          // '>' and the apostrophe are all part of the value, and one attribute is counted.
          if (c == quote_) state_ = State::Tag;
          break;
      }
    }
    return true;
  }
  std::uint64_t line() const { return line_; }

 private:
  enum class State { Text, Open, Bang, Comment, Cdata, Pi, EndTag, Tag, Quoted };

  bool tag_char(char c) {
    if (c == '>') {
      state_ = State::Text;
    } else if (c == '"' || c == '\'') {
      quote_ = c;
      state_ = State::Quoted;
    } else if (c == '=') {
      // Outside quotes a well-formed tag has one '=' per attribute, so counting these signs is
      // enough and no names need to be parsed.
      if (++attributes_ > kMaxAttributes) return false;
    }
    return true;
  }

  State state_ = State::Text;
  std::size_t matched_ = 0;
  std::size_t attributes_ = 0;
  bool question_ = false;
  char quote_ = '"';
  std::uint64_t line_ = 1;
};

// Sits between the source and libxml2 and releases text only after all checks have passed on it.
// The source is held by reference and must outlive the feeder.
class Feeder {
 public:
  explicit Feeder(ByteSource& source) : source_(source) {}

  // The C callback can report no more than -1, so the reason is kept here for the read loop to
  // look up afterwards.
  enum class Failure { None, Read, Utf8, Doctype, Attributes };
  Failure failure() const { return failure_; }
  const std::string& read_error() const { return read_error_; }
  // Counts bytes taken from the source, not bytes parsed. Since refill reads up to 65536 at a
  // time, it can run ahead of the element being handled.
  std::uint64_t bytes_read() const { return bytes_read_; }

  int read(char* out, int size) {
    // One refill may yield nothing to hand out, for instance when it got just part of a character.
    // Returning 0 then would tell libxml2 that the document has ended, so the loop goes on until
    // there is data or the real end.
    while (ready_.size() == offset_ && !eof_) {
      if (!refill()) return -1;
    }
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(size), ready_.size() - offset_);
    std::memcpy(out, ready_.data() + offset_, n);
    offset_ += n;
    return static_cast<int>(n);
  }

 private:
  bool refill() {
    std::array<char, 1 << 16> chunk;
    const long n = source_.read(chunk.data(), chunk.size());
    if (n < 0) {
      read_error_ = std::system_category().message(errno);
      failure_ = Failure::Read;
      return false;
    }
    bytes_read_ += static_cast<std::uint64_t>(n);
    // At the end the rest of the function still runs, because held-back bytes have to be judged:
    // they can no longer be completed.
    eof_ = n == 0;
    std::string data;
    data.swap(ready_);  // reuses the buffer handed out before
    // Bytes held back last time come before the new ones, which restores the original order.
    data.assign(carry_);
    carry_.clear();
    data.append(chunk.data(), static_cast<std::size_t>(n));
    if (at_start_ && !strip_byte_order_marks(data)) {
      carry_ = std::move(data);
      return true;
    }
    const auto prefix = util::valid_utf8_prefix(data);
    // An unfinished character at the end of a chunk is normal and waits for the next one; at the
    // end of the input it is an error. If a chunk stops after the C3 of "ä" (C3 A4), that byte is
    // held back and joined with A4 in the next round.
    if (prefix.invalid || (eof_ && prefix.valid != data.size())) {
      // The position is counted in the text after leading byte order marks were removed, starting
      // at 0.
      read_error_ = fmt::format("invalid UTF-8 at byte {}", checked_ + prefix.valid);
      failure_ = Failure::Utf8;
      return false;
    }
    // The unfinished tail has to be saved before the resize cuts it off.
    carry_.assign(data, prefix.valid, std::string::npos);
    data.resize(prefix.valid);
    checked_ += data.size();
    // Both scanners must see each byte exactly once and in order, as they carry their state from
    // chunk to chunk. They run before the data is released, so libxml2 never receives a chunk that
    // was refused.
    if (!scanner_.feed(data)) {
      failure_ = Failure::Doctype;
      return false;
    }
    if (!attributes_.feed(data)) {
      read_error_ = fmt::format("an element with more than {} attributes (line {})",
                                AttributeScanner::kMaxAttributes, attributes_.line());
      failure_ = Failure::Attributes;
      return false;
    }
    ready_ = std::move(data);
    offset_ = 0;
    return true;
  }

  // Removes leading U+FEFF; false while the data might still be the start of one.
  bool strip_byte_order_marks(std::string& data) {
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    std::size_t skip = 0;
    while (std::string_view(data).substr(skip, 3) == kBom) skip += 3;
    data.erase(0, skip);
    // One or two bytes that match the start of a mark, or no bytes at all, cannot be decided yet.
    // If the first read gives EF BB, they wait for the BF. At the end of the input there is
    // nothing to wait for, and the bytes go on to the UTF-8 check.
    if (!eof_ && data.size() < 3 && kBom.substr(0, data.size()) == data) return false;
    // From here on U+FEFF is ordinary text and is left in place.
    at_start_ = false;
    return true;
  }

  ByteSource& source_;
  PrologScanner scanner_;
  AttributeScanner attributes_;
  Failure failure_ = Failure::None;
  std::string read_error_;
  std::string carry_;
  std::string ready_;
  std::size_t offset_ = 0;
  std::uint64_t bytes_read_ = 0;
  std::uint64_t checked_ = 0;
  bool eof_ = false;
  bool at_start_ = true;
};

// ---------------------------------------------------------------------------------------------
// The XML walk.

struct XmlErrorSlot {
  bool set = false;
  std::string text;
};

void record_xml_error(void* context, xmlErrorPtr error) {
  auto* slot = static_cast<XmlErrorSlot*>(context);
  // Keeps the first error, since later ones are often just its consequences. Warnings are ignored,
  // while recoverable errors count as well, and the read loop ends on them.
  if (slot->set || !error || error->level < XML_ERR_ERROR) return;
  std::string message = error->message ? error->message : "unknown error";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  slot->set = true;
  if (error->line > 0) {
    // For parser errors libxml2 stores the column in `int2`.
    slot->text = fmt::format("{} (line {}, column {})", message, error->line, error->int2);
  } else {
    slot->text = message;
  }
}

void drop_generic_error(void*, const char*, ...) {}

// While a file is read, every message of libxml2 on this thread goes to `slot` (or nowhere), never to
// standard error; the handlers before are restored at the end.
class XmlErrorHandlers {
 public:
  explicit XmlErrorHandlers(XmlErrorSlot* slot)
      : generic_(xmlGenericError),
        generic_context_(xmlGenericErrorContext),
        structured_(xmlStructuredError),
        structured_context_(xmlStructuredErrorContext) {
    // Passing a null function would bring back the default handler, which prints to standard
    // error; an empty function is needed to silence it.
    xmlSetGenericErrorFunc(nullptr, drop_generic_error);
    xmlSetStructuredErrorFunc(slot, record_xml_error);
  }
  ~XmlErrorHandlers() {
    xmlSetGenericErrorFunc(generic_context_, generic_);
    xmlSetStructuredErrorFunc(structured_context_, structured_);
  }
  // A copy would restore the earlier handlers twice, possibly while the other object is still in
  // use.
  XmlErrorHandlers(const XmlErrorHandlers&) = delete;
  XmlErrorHandlers& operator=(const XmlErrorHandlers&) = delete;

 private:
  xmlGenericErrorFunc generic_;
  void* generic_context_;
  xmlStructuredErrorFunc structured_;
  void* structured_context_;
};

int feeder_read(void* context, char* buffer, int size) {
  return static_cast<Feeder*>(context)->read(buffer, size);
}
// Nothing to close here: the source belongs to the function that called the reader.
int feeder_close(void*) { return 0; }

struct ReaderDeleter {
  void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

// No network access, and the encoding named in the XML declaration is ignored, because Feeder has
// already established that the bytes are UTF-8. CDATA sections are delivered as text nodes, which
// lets read_element_text take its short path.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOCDATA;

void handle_wpt(const xmlNode* wpt, const std::optional<std::string>& cacher, const GpxEntrySink& sink,
                std::uint64_t bytes) {
  // Every entry from this subtree carries the same byte count, as the whole subtree was read
  // before the first one is delivered.
  sink(read_gpx_waypoint(wpt, cacher), bytes);
  // A `wpt` nested inside this one is read too, after it, in document order.
  for (const xmlNode* node = next_in_subtree(wpt, wpt); node; node = next_in_subtree(node, wpt)) {
    if (node->type == XML_ELEMENT_NODE && has_name(node, "wpt")) sink(read_gpx_waypoint(node, cacher), bytes);
  }
}

// A blank name is turned into no name, so that derive_found_log uses its rule for a lone found log
// instead of searching for an empty finder.
std::optional<std::string> trimmed_cacher(const std::optional<std::string>& cacher_name) {
  if (!cacher_name) return std::nullopt;
  const auto trimmed = util::trim_unicode(*cacher_name);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

void read_gpx_source(ByteSource& source, std::string_view label,
                     const std::optional<std::string>& cacher_name, const GpxEntrySink& sink) {
  static std::once_flag init;
  // Files may be read on several threads, and the library's global setup must be done once before
  // any of them parses.
  std::call_once(init, [] { xmlInitParser(); });
  const auto cacher = trimmed_cacher(cacher_name);

  Feeder feeder(source);
  XmlErrorSlot error;
  // The order of these declarations matters: destruction runs backwards, so the reader goes first,
  // then the handlers are restored, and the slot and the feeder they point to go last.
  const XmlErrorHandlers handlers(&error);
  std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
      xmlReaderForIO(feeder_read, feeder_close, &feeder, nullptr, "UTF-8", kParseOptions));
  if (!reader) fail("Ungültiges GPX/XML-Format: {}", "XML reader could not be created");
  xmlTextReaderSetStructuredErrorHandler(reader.get(), record_xml_error, &error);

  const auto check = [&](int status) {
    // The feeder is asked first. When its read fails, libxml2 may record an error of its own about
    // the broken-off input, which would hide the real cause.
    switch (feeder.failure()) {
      case Feeder::Failure::Read:
      case Feeder::Failure::Utf8:
        fail("Datei '{}' konnte nicht gelesen werden: {}", label, feeder.read_error());
      case Feeder::Failure::Attributes:
        fail("Ungültiges GPX/XML-Format: {}", feeder.read_error());
      case Feeder::Failure::Doctype:
        fail("Ungültiges GPX/XML-Format: {}", "document type declarations are not allowed");
      case Feeder::Failure::None:
        break;
    }
    if (error.set) fail("Ungültiges GPX/XML-Format: {}", error.text);
    if (status < 0) fail("Ungültiges GPX/XML-Format: {}", "malformed document");
  };

  bool root_seen = false;
  // 1 means a node was read, 0 the end of the document, and a negative value an error.
  int status = xmlTextReaderRead(reader.get());
  while (status == 1) {
    // An error can be recorded while the status is still 1. Checking at each step stops the run
    // before further entries reach the sink.
    check(status);
    const int type = xmlTextReaderNodeType(reader.get());
    if (type == XML_READER_TYPE_DOCUMENT_TYPE)
      fail("Ungültiges GPX/XML-Format: {}", "document type declarations are not allowed");
    const auto* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader.get()));
    if (type == XML_READER_TYPE_ELEMENT && !root_seen) {
      // An HTML page or any other XML saved as .gpx is no GPX file. A LOC file holds no cache data this
      // reader knows: it is refused as a file type of its own, not read as an empty GPX file.
      root_seen = true;
      if (name && std::strcmp(name, "loc") == 0)
        fail("Nicht unterstützter Dateityp: '{}' ist eine LOC-Datei; gelesen werden GPX-Dateien.",
             util::sanitize_utf8(label));
      if (!name || std::strcmp(name, "gpx") != 0)
        fail("Ungültiges GPX/XML-Format: {}",
             fmt::format("the root element is <{}>, not <gpx>", util::sanitize_utf8(name ? name : "")));
    }
    if (type == XML_READER_TYPE_ELEMENT && name && std::strcmp(name, "wpt") == 0) {
      // Reads on to the end of the element and returns a tree that belongs to the reader and lasts
      // until the reader moves. The values must be copied into the entry before the next step;
      // null means the element could not be completed.
      const xmlNode* wpt = xmlTextReaderExpand(reader.get());
      check(wpt ? 1 : -1);
      handle_wpt(wpt, cacher, sink, feeder.bytes_read());
      // Jumps past the whole subtree. A plain read would step into it and meet nested `wpt`
      // elements, which handle_wpt has already delivered, a second time.
      status = xmlTextReaderNext(reader.get());
    } else {
      status = xmlTextReaderRead(reader.get());
    }
  }
  // The loop also ends on a failure, so the final status has to be judged before the document
  // counts as read.
  check(status);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rules.

bool coordinates_in_range(double lat, double lon) {
  // The limits themselves are valid, so the poles and both 180 degree meridians pass.
  return std::isfinite(lat) && std::isfinite(lon) && lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180;
}

// The symbol must match as a whole, while for the type it is enough to contain the word, as in
// "Geocache|Traditional Cache|Found".
bool is_found_waypoint(const std::optional<std::string>& sym, const std::optional<std::string>& type) {
  return (sym && util::iequals_ascii(*sym, "Geocache Found")) ||
         (type && util::icontains_ascii(*type, "found"));
}

bool is_found_log_type(std::string_view log_type) {
  const auto t = util::ascii_lower(util::trim_unicode(log_type));
  // Whole-text comparison, so "Didn't find it" does not count as a find.
  return t == "found it" || t == "attended" || t == "webcam photo taken";
}

std::optional<std::int64_t> parse_log_id(std::string_view log_id) {
  const auto value = parse_integer(log_id);
  if (value && *value > 0) return value;
  return std::nullopt;
}

std::string strip_type_prefix(std::string_view type) {
  const auto t = util::trim_unicode(type);
  // Both prefixes are 9 bytes long, so one cut serves for either: "Geocache|Traditional Cache"
  // becomes "Traditional Cache". One prefix is removed, and the bare prefix gives an empty string.
  if (t.size() >= 9 && (t.starts_with("Geocache|") || t.starts_with("Waypoint|"))) {
    return std::string(util::trim_unicode(t.substr(9)));
  }
  return std::string(t);
}

// Leaves a "Geocache|" prefix in place, unlike strip_type_prefix.
std::string strip_waypoint_type_prefix(std::string_view type) {
  const auto t = util::trim_unicode(type);
  if (t.size() >= 9 && t.starts_with("Waypoint|")) return std::string(util::trim_unicode(t.substr(9)));
  return std::string(t);
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Days since 1970-01-01. The year is taken to start in March, which puts the leap day last and
// keeps the month lengths regular. For 1970-01-01: y = 1969, era = 4, yoe = 369, mp = 10, doy =
// 306 and doe = 135080; 4 * 146097 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted first to make the result round
  // down.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (m + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, with the same March-based year.
void civil_from_days(std::int64_t z, std::int64_t& y, std::int64_t& m, std::int64_t& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. On the last day of an era, 146096, this gives
  // (146096 - 100 + 4 - 1) / 365 = 399 and not 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted with the preceding March-based year, so they get one year
  // back.
  y = yoe + era * 400 + (m <= 2);
}

// 0 = Sunday.
std::int64_t weekday(std::int64_t days) {
  // Day 0 was a Thursday, hence the 4. The remainder is negative for early dates and is lifted by
  // 7: day -5 gives -1 and then 6, a Saturday.
  const std::int64_t w = (days + 4) % 7;
  return w < 0 ? w + 7 : w;
}

std::int64_t nth_sunday(std::int64_t year, std::int64_t month, int n) {
  const auto first = days_from_civil(year, month, 1);
  // March 2007 began on a Thursday (4), so 3 days lead to Sunday the 4th, and n = 2 gives the
  // 11th. The outer remainder turns 7 into 0 for a month that begins on a Sunday.
  return first + (7 - weekday(first)) % 7 + 7 * (n - 1);
}

std::int64_t last_sunday(std::int64_t year, std::int64_t month, std::int64_t last_day) {
  const auto last = days_from_civil(year, month, last_day);
  // `last_day` must be the month's real last day. 31 October 2006 was a Tuesday (2), which gives
  // the 29th.
  return last - weekday(last);
}

// Does no checking: both positions must exist and hold digits, which normalize_date has ensured
// for its caller.
int two_digits(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

}  // namespace

int pacific_utc_offset(int year, unsigned month, unsigned day, unsigned hour) {
  // The arguments are in UTC, and everything is compared in whole hours, which is enough because
  // the clock changes fall on full hours.
  const std::int64_t instant = days_from_civil(year, month, day) * 24 + hour;
  std::int64_t start = 0, end = 0;
  if (year >= 2007) {
    // Clocks change at 2:00 local time: 10:00 UTC in spring, while the offset is still -8, and
    // 9:00 UTC in autumn, when it is -7. The years before 2007 use the older rule, from April to
    // October.
    start = nth_sunday(year, 3, 2) * 24 + 10;
    end = nth_sunday(year, 11, 1) * 24 + 9;
  } else {
    start = nth_sunday(year, 4, 1) * 24 + 10;
    end = last_sunday(year, 10, 31) * 24 + 9;
  }
  // The start hour belongs to summer time and the end hour does not. On 14 March 2021, hour 9
  // gives -8 and hour 10 gives -7.
  return instant >= start && instant < end ? -7 : -8;
}

// The result is either a bare "YYYY-MM-DD" or a full "YYYY-MM-DDThh:mm:ss" with a zone; other
// functions tell the two apart by length. "2021-06-05 14:30:15.250+02:00" becomes
// "2021-06-05T14:30:15+02:00", and "2021-06-05 14:30" becomes "2021-06-05T14:30:00Z".
std::optional<std::string> normalize_date(std::string_view text) {
  const auto t = util::trim_unicode(text);
  if (t.size() < 10) return std::nullopt;
  const auto date = t.substr(0, 10);
  for (std::size_t i = 0; i < 10; ++i) {
    // Checks the shape, with dashes at positions 4 and 7 and digits elsewhere, not whether month
    // and day exist.
    const bool ok = (i == 4 || i == 7) ? date[i] == '-' : is_digit(date[i]);
    if (!ok) return std::nullopt;
  }
  if (date == "0000-00-00") return std::nullopt;
  auto rest = util::trim_unicode(t.substr(10));
  if (rest.empty()) return std::string(date);
  if (rest.front() == ' ' || rest.front() == 'T' || rest.front() == 't')
    rest = util::trim_unicode(rest.substr(1));
  // A time that cannot be read does not spoil the date, which is then returned alone.
  if (rest.size() < 5 || !is_digit(rest[0]) || !is_digit(rest[1]) || rest[2] != ':' || !is_digit(rest[3]) ||
      !is_digit(rest[4])) {
    return std::string(date);
  }
  std::string seconds = "00";
  std::size_t used = 5;
  if (rest.size() > 7 && rest[5] == ':' && is_digit(rest[6]) && is_digit(rest[7])) {
    seconds = std::string(rest.substr(6, 2));
    used = 8;
  }
  auto after = rest.substr(used);
  if (!after.empty() && after.front() == '.') {
    std::size_t i = 1;
    while (i < after.size() && is_digit(after[i])) ++i;
    // Fractions of a second are dropped, so that what follows can be read as the zone.
    after.remove_prefix(i);
  }
  const auto zone_text = util::trim_unicode(after);
  // Takes "+0200" and "+02:00". Anything shorter or different, and a missing zone as well, is
  // written as "Z".
  bool zone_ok = zone_text.size() > 4 && (zone_text.front() == '+' || zone_text.front() == '-');
  for (std::size_t i = 1; zone_ok && i < zone_text.size(); ++i)
    zone_ok = is_digit(zone_text[i]) || zone_text[i] == ':';
  const std::string zone = zone_ok ? std::string(zone_text) : "Z";
  return fmt::format("{}T{}:{}:{}{}", date, rest.substr(0, 2), rest.substr(3, 2), seconds, zone);
}

std::optional<std::string> normalize_log_date(std::string_view text) {
  auto normal = normalize_date(text);
  // Passes on a failed result, a bare date and a time with an explicit offset unchanged. Only a
  // full time ending in "Z", 20 characters long, is converted below.
  if (!normal || normal->size() <= 19 || normal->back() != 'Z') return normal;
  const std::string& s = *normal;
  const int year = two_digits(s, 0) * 100 + two_digits(s, 2);
  const int month = two_digits(s, 5), day = two_digits(s, 8);
  const int hour = two_digits(s, 11), minute = two_digits(s, 14), second = two_digits(s, 17);
  // Exactly midnight is kept: moving it by 7 or 8 hours would put the log on the day before.
  if (hour == 0 && minute == 0 && second == 0) return normal;
  const int offset = pacific_utc_offset(year, static_cast<unsigned>(month), static_cast<unsigned>(day),
                                        static_cast<unsigned>(hour));
  // "2021-06-06T03:00:00Z" with offset -7 becomes "2021-06-05T20:00:00-07:00", so the day can
  // change along with the hour.
  const std::int64_t total =
      (days_from_civil(year, month, day) * 24 + hour + offset) * 3600 + minute * 60 + second;
  std::int64_t days = total / 86400, rem = total % 86400;
  // For times before 1970 the remainder is negative; borrowing a day brings it back into 0 to
  // 86399.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  std::int64_t y = 0, m = 0, d = 0;
  civil_from_days(days, y, m, d);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}-{:02}:00", y, m, d, rem / 3600, rem % 3600 / 60,
                     rem % 60, -offset);
}

std::optional<OwnFoundLog> find_own_found_log(const std::vector<ImportedLog>& logs,
                                              std::string_view cacher_name) {
  const auto name = util::unicode_lower(util::trim_unicode(cacher_name));
  // A blank name would otherwise match logs that have no finder.
  if (name.empty()) return std::nullopt;
  std::optional<OwnFoundLog> best;
  for (const auto& log : logs) {
    if (!is_found_log_type(log.log_type)) continue;
    if (util::unicode_lower(util::trim_unicode(log.finder)) != name) continue;
    // A log whose date cannot be read is passed over, even if it is the only match.
    auto date = normalize_log_date(log.log_date);
    if (!date) continue;
    OwnFoundLog candidate{std::move(*date), parse_log_id(log.log_id)};
    const auto before = [](const OwnFoundLog& a, const OwnFoundLog& b) {
      // The dates are compared as text, which works because the year comes first. A bare date
      // sorts before any time on the same day.
      if (a.date != b.date) return a.date < b.date;
      if (a.log_id && b.log_id) return *a.log_id < *b.log_id;
      // On equal dates the smaller id wins, and a log with an id goes before one without. If
      // nothing separates them, the one met first stays.
      return a.log_id.has_value() && !b.log_id.has_value();
    };
    if (!best || before(candidate, *best)) best = std::move(candidate);
  }
  return best;
}

bool is_corrected_coords_waypoint(std::string_view name, const std::optional<std::string>& comment,
                                  bool* original) {
  const auto lname = util::ascii_lower(name);
  const auto lcomment = util::ascii_lower(comment.value_or(""));
  const bool is_original = lname == "original coordinates";
  // Set on every call that passes a pointer, also when the function returns false.
  if (original) *original = is_original;
  // The name of an original point must match in full, while the phrases for corrected ones may
  // stand anywhere in the name; the comment is searched for the English phrase alone.
  return is_original || lname.find("corrected coordinates") != std::string::npos ||
         lname.find("korrigierte koordinaten") != std::string::npos ||
         lcomment.find("corrected coordinates") != std::string::npos;
}

GpxEntry read_gpx_waypoint(const xmlNode* wpt, const std::optional<std::string>& cacher_name) {
  const auto values = read_wpt_values(wpt);
  if (!values) return GpxSkipped{};
  const auto ext = read_extension_values(wpt);
  const xmlNode* cache_node = nullptr;
  // Takes the first `cache` at any depth, because GPX 1.1 files place it inside `extensions` and
  // not directly under the `wpt`.
  for (const xmlNode* node = next_in_subtree(wpt, wpt); node; node = next_in_subtree(node, wpt)) {
    if (node->type == XML_ELEMENT_NODE && has_name(node, "cache")) {
      cache_node = node;
      break;
    }
  }
  if (cache_node) return read_cache(cache_node, *values, ext, cacher_name);
  // The two readers below dereference the name, so this check has to come first. read_cache does
  // not need it, as it can build a code from the cache id.
  if (!values->name) return GpxSkipped{};
  // Must be tried before the plain cache, which accepts any named point and would swallow
  // additional waypoints.
  if (auto waypoint = read_additional_waypoint(*values, ext)) return std::move(*waypoint);
  return read_plain_cache(*values, ext);
}

void add_entry_to_document(GpxDocument& document, GpxEntry entry) {
  if (auto* cache = std::get_if<std::unique_ptr<ImportedCache>>(&entry)) {
    // The cache is moved out of its pointer into the vector, so the entry must not be used
    // afterwards.
    document.caches.push_back(std::move(**cache));
  } else if (auto* waypoint = std::get_if<ImportedWaypoint>(&entry)) {
    document.waypoints.push_back(std::move(*waypoint));
  } else {
    ++document.skipped;
  }
}

// Needs the complete document. A waypoint whose parent is not in this document changes nothing.
void mark_corrected_caches(GpxDocument& document) {
  for (const auto& waypoint : document.waypoints) {
    bool original = false;
    if (!is_corrected_coords_waypoint(waypoint.name, waypoint.comment, &original)) continue;
    auto cache = std::find_if(document.caches.begin(), document.caches.end(), [&](const ImportedCache& c) {
      return util::iequals_ascii(c.gc_code, waypoint.parent_gc_code);
    });
    if (cache == document.caches.end()) continue;
    cache->has_corrected_coords = true;
    // Original coordinates already known, from an extension or an earlier waypoint, are kept.
    // Latitude stands for the pair, and both are set together.
    if (original && !cache->orig_lat) {
      cache->orig_lat = waypoint.lat;
      cache->orig_lon = waypoint.lon;
    }
  }
}

void read_gpx_file(const std::filesystem::path& path, const std::optional<std::string>& cacher_name,
                   const GpxEntrySink& sink) {
  std::string error;
  const int fd = util::open_regular_file(path, error);
  if (fd < 0) fail("Datei '{}' konnte nicht gelesen werden: {}", path.string(), error);
  // Takes over the descriptor right after the check, so that it is closed on every way out,
  // including an exception from the reader or the sink.
  FileSource source(fd);
  read_gpx_source(source, path.string(), cacher_name, sink);
}

void read_gpx_text(std::string_view text, const std::optional<std::string>& cacher_name,
                   const GpxEntrySink& sink, std::string_view label) {
  // The text is read in place and must stay valid until the call returns; the sink has received
  // all entries by then.
  MemorySource source(text);
  read_gpx_source(source, label, cacher_name, sink);
}

GpxDocument parse_gpx_document(const std::filesystem::path& path,
                               const std::optional<std::string>& cacher_name) {
  GpxDocument document;
  // The byte count matters just for progress and is ignored here. If the read throws, the partly
  // filled document is discarded with it.
  read_gpx_file(path, cacher_name,
                [&](GpxEntry entry, std::uint64_t) { add_entry_to_document(document, std::move(entry)); });
  mark_corrected_caches(document);
  return document;
}

GpxDocument parse_gpx_text(std::string_view text, const std::optional<std::string>& cacher_name) {
  GpxDocument document;
  read_gpx_text(text, cacher_name,
                [&](GpxEntry entry, std::uint64_t) { add_entry_to_document(document, std::move(entry)); });
  mark_corrected_caches(document);
  return document;
}

}  // namespace trevanto::import

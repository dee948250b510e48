// The reader over the real site-generated GPX files, checked against an independent DOM/XPath reading.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <filesystem>
#include <map>

#include "import/gpx_reader.h"
#include "import/import_text.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::import {
namespace {

// The fixture directory comes from a macro that the build must define.
const std::filesystem::path kFixtures = std::filesystem::path(TREVANTO_FIXTURES) / "gpx";

// A DOM of the file with XPath over local names.
class Oracle {
 public:
  // The context is built from doc_, so doc_ has to be declared before ctx_: members are
  // initialised in declaration order, not in the order written here. XML_PARSE_NONET keeps libxml2
  // from fetching anything over the network.
  explicit Oracle(const std::filesystem::path& path)
      : doc_(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET)), ctx_(xmlXPathNewContext(doc_)) {}
  // The context refers to the document, so it is released first.
  ~Oracle() {
    xmlXPathFreeContext(ctx_);
    xmlFreeDoc(doc_);
  }
  // Evaluates the expression relative to the given node, or to the root element when none is
  // given. The returned pointers belong to the document and are valid only as long as this object
  // lives.
  std::vector<xmlNode*> nodes(const std::string& expr, xmlNode* at = nullptr) {
    std::vector<xmlNode*> out;
    // Set on every call because the context is shared; otherwise a relative path would start from
    // the node of the previous query.
    ctx_->node = at ? at : xmlDocGetRootElement(doc_);
    xmlXPathObject* obj = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expr.c_str()), ctx_);
    // The object is null for an invalid expression, and the node set can be null when nothing
    // matches. Both give an empty list.
    if (obj && obj->nodesetval) {
      for (int i = 0; i < obj->nodesetval->nodeNr; ++i) out.push_back(obj->nodesetval->nodeTab[i]);
    }
    // Frees the result and its node list, not the nodes, which the document still owns.
    xmlXPathFreeObject(obj);
    return out;
  }
  // Takes the first match only and trims it. A missing element and one holding only blanks both
  // give nullopt, which is the rule the reader's optional fields are compared against.
  std::optional<std::string> text(const std::string& expr, xmlNode* at) {
    auto found = nodes(expr, at);
    if (found.empty()) return std::nullopt;
    xmlChar* content = xmlNodeGetContent(found.front());
    // Copied into a string before xmlFree, since the trimmed text is part of the libxml2 buffer.
    std::string value(util::trim_unicode(reinterpret_cast<const char*>(content)));
    xmlFree(content);
    if (value.empty()) return std::nullopt;
    return value;
  }

 private:
  xmlDoc* doc_;
  xmlXPathContext* ctx_;
};

// Matching by local name ignores the namespace, so no prefixes need registering and files with
// different namespace versions work with the same expressions. gs("wpt") gives
// *[local-name()='wpt'].
std::string gs(const char* name) { return std::string("*[local-name()='") + name + "']"; }

// Compares the reader's result for one file with the DOM, field by field. An ASSERT that fails
// here leaves only this function, so the caller goes on to the next file, and SCOPED_TRACE names
// the file in each message.
void check_against_dom(const std::string& file) {
  SCOPED_TRACE(file);
  const auto doc = parse_gpx_document(kFixtures / file, std::nullopt);
  Oracle oracle(kFixtures / file);
  const auto wpts = oracle.nodes("//" + gs("wpt"));
  // Must be an ASSERT: the loop below uses one index for both lists. It also fixes the order,
  // since cache i is compared with the i-th wpt.
  ASSERT_EQ(doc.caches.size(), wpts.size());
  EXPECT_TRUE(doc.waypoints.empty());
  EXPECT_EQ(doc.skipped, 0u);
  for (std::size_t i = 0; i < wpts.size(); ++i) {
    const auto& c = doc.caches[i];
    xmlNode* w = wpts[i];
    EXPECT_EQ(c.gc_code, oracle.text(gs("name"), w));
    // The oracle's value is dereferenced directly, so each wpt in a fixture must have lat and lon;
    // a new fixture without them would break the test itself.
    EXPECT_EQ(c.lat, parse_real(*oracle.text("@lat", w)));
    EXPECT_EQ(c.lon, parse_real(*oracle.text("@lon", w)));
    // A url element wins; otherwise the address is the href attribute of link, as GPX 1.1 writes
    // it.
    EXPECT_EQ(c.url,
              oracle.text(gs("url"), w) ? oracle.text(gs("url"), w) : oracle.text(gs("link") + "/@href", w));
    EXPECT_EQ(c.gpx_desc, oracle.text(gs("desc"), w));
    EXPECT_EQ(c.sym, oracle.text(gs("sym"), w));
    // Searches at any depth, because the cache element may sit directly in the wpt or inside a
    // wrapper such as extensions.
    auto cache = oracle.nodes(".//" + gs("cache"), w);
    // A plain waypoint without cache data: its name comes from urlname, and the remaining checks
    // have nothing to compare with.
    if (cache.empty()) {
      EXPECT_EQ(c.name, oracle.text(gs("urlname"), w));
      continue;
    }
    xmlNode* g = cache.front();
    EXPECT_EQ(c.cache_id, oracle.text("@id", g));
    EXPECT_EQ(c.name, oracle.text(gs("name"), g));
    EXPECT_EQ(c.cache_type, oracle.text(gs("type"), g));
    EXPECT_EQ(c.container, oracle.text(gs("container"), g));
    EXPECT_EQ(c.difficulty, parse_real(*oracle.text(gs("difficulty"), g)));
    EXPECT_EQ(c.terrain, parse_real(*oracle.text(gs("terrain"), g)));
    EXPECT_EQ(c.placed_by, oracle.text(gs("placed_by"), g));
    EXPECT_EQ(c.owner, oracle.text(gs("owner"), g));
    EXPECT_EQ(c.owner_id, oracle.text(gs("owner") + "/@id", g));
    EXPECT_EQ(c.country, oracle.text(gs("country"), g));
    EXPECT_EQ(c.state, oracle.text(gs("state"), g));
    EXPECT_EQ(c.short_description, oracle.text(gs("short_description"), g));
    EXPECT_EQ(c.long_description, oracle.text(gs("long_description"), g));
    EXPECT_EQ(c.encoded_hints, oracle.text(gs("encoded_hints"), g));
    // The two flags lean opposite ways: available holds unless the file says false, archived only
    // if it says true. Case is ignored in both.
    EXPECT_EQ(c.available, !util::iequals_ascii(*oracle.text("@available", g), "false"));
    EXPECT_EQ(c.archived, util::iequals_ascii(*oracle.text("@archived", g), "true"));

    const auto attrs = oracle.nodes(gs("attributes") + "/" + gs("attribute"), g);
    ASSERT_EQ(c.attributes.size(), attrs.size());
    for (std::size_t k = 0; k < attrs.size(); ++k) {
      EXPECT_EQ(c.attributes[k].attribute_id, parse_integer(*oracle.text("@id", attrs[k])));
      // Only "1" means the attribute applies; another value marks it as not applying.
      EXPECT_EQ(c.attributes[k].inc, *oracle.text("@inc", attrs[k]) == "1");
      EXPECT_EQ(c.attributes[k].name, oracle.text(".", attrs[k]));
    }
    const auto logs = oracle.nodes(gs("logs") + "/" + gs("log"), g);
    ASSERT_EQ(c.logs.size(), logs.size());
    for (std::size_t k = 0; k < logs.size(); ++k) {
      const auto& log = c.logs[k];
      EXPECT_EQ(log.log_id, oracle.text("@id", logs[k]));
      EXPECT_EQ(log.gc_code, c.gc_code);
      // The log date is kept as the file has it. Normalising happens only for the cache's own
      // found date.
      EXPECT_EQ(log.log_date, oracle.text(gs("date"), logs[k]));
      EXPECT_EQ(log.log_type, oracle.text(gs("type"), logs[k]));
      EXPECT_EQ(log.finder, oracle.text(gs("finder"), logs[k]));
      EXPECT_EQ(log.finder_id, oracle.text(gs("finder") + "/@id", logs[k]));
      // Unlike the optional fields, a log's text is a plain string, so missing text becomes an
      // empty one.
      EXPECT_EQ(log.text, oracle.text(gs("text"), logs[k]).value_or(""));
      const auto lat = oracle.text(gs("log_wpt") + "/@lat", logs[k]);
      // Most logs may have no coordinates; then the reader must leave the value unset, not zero.
      EXPECT_EQ(log.log_lat, lat ? parse_real(*lat) : std::nullopt);
    }
  }
}

TEST(GpxFixtures, FieldsMatchTheFiles) {
  for (const char* file :
       {"GCGCA8.gpx", "GCGCA8-2005.gpx", "GC7FA4.gpx", "GCGCA8_nasty.gpx", "geocaching.gpx",
        "merged_GC7FA4_GCGCA8_gpsbabel_gpx10.gpx", "merged_GC7FA4_GCGCA8_gpsbabel_gpx11.gpx"}) {
    check_against_dom(file);
  }
}

// Literal values guard against a mistake that the reader and the DOM comparison might share, for
// instance both finding nothing for a field.
TEST(GpxFixtures, GCGCA8KnownValues) {
  const auto doc = parse_gpx_document(kFixtures / "GCGCA8.gpx", std::nullopt);
  ASSERT_EQ(doc.caches.size(), 1u);
  const auto& c = doc.caches[0];
  EXPECT_EQ(c.gc_code, "GCGCA8");
  EXPECT_EQ(c.name, "Oozy rat in a sanitary zoo");
  EXPECT_EQ(c.cache_type, "Unknown Cache");
  EXPECT_EQ(c.difficulty, 3);
  EXPECT_EQ(c.terrain, 2);
  EXPECT_EQ(c.state, "Tennessee");
  EXPECT_FALSE(c.available);
  EXPECT_TRUE(c.archived);
  EXPECT_TRUE(c.short_description_html);
  EXPECT_TRUE(c.long_description_html);
  // An absent or blank hint is unset, not an empty string.
  EXPECT_EQ(c.encoded_hints, std::nullopt);
  EXPECT_EQ(c.placed_date, "2003-06-29");
  EXPECT_EQ(c.owner_id, "32733");
  ASSERT_EQ(c.attributes.size(), 8u);
  EXPECT_EQ(c.attributes[0].attribute_id, 24);
  EXPECT_FALSE(c.attributes[0].inc);
  EXPECT_EQ(c.attributes[0].name, "Wheelchair accessible");
  ASSERT_EQ(c.logs.size(), 25u);
  EXPECT_EQ(c.logs[0].log_id, "732879189");
  EXPECT_EQ(c.logs[0].log_date, "2017-11-11T01:44:14Z");
  EXPECT_EQ(c.logs[0].log_type, "Archive");
  // The three types checked below make 22 of the 25 logs; the Archive log is among the other
  // three.
  std::map<std::string, int> types;
  for (const auto& log : c.logs) ++types[log.log_type];
  EXPECT_EQ(types["Found it"], 13);
  EXPECT_EQ(types["Write note"], 6);
  EXPECT_EQ(types["Didn't find it"], 3);
  EXPECT_NE(c.long_description->find("<li>Too bad I hid a boot</li>"), std::string::npos);
  // No finder name was passed, so the found logs of others must not mark the cache as found.
  EXPECT_FALSE(c.found);
}

TEST(GpxFixtures, OwnFoundLogFromRealFile) {
  // A finder of GCGCA8 as the cacher: the cache is found, with that log's date in Pacific time.
  const auto doc = parse_gpx_document(kFixtures / "GCGCA8.gpx", std::nullopt);
  // Points into doc, which therefore has to stay alive until the last use below.
  const ImportedLog* found = nullptr;
  for (const auto& log : doc.caches[0].logs) {
    if (log.log_type == "Found it") found = &log;  // the earliest found log is the last one listed
  }
  ASSERT_NE(found, nullptr);
  // The added blanks show that the finder name is trimmed before it is compared with the logs.
  const auto as_finder = parse_gpx_document(kFixtures / "GCGCA8.gpx", " " + found->finder + " ");
  const auto& c = as_finder.caches[0];
  EXPECT_TRUE(c.found);
  EXPECT_EQ(c.found_log_id, parse_log_id(found->log_id));
  // The raw log date is a timestamp, so the expected day goes through normalize_log_date. Cutting
  // off the time could give the wrong day for a log written near midnight.
  EXPECT_EQ(c.found_date, normalize_log_date(found->log_date));
}

TEST(GpxFixtures, OlderFilesAndLogCoordinates) {
  const auto old = parse_gpx_document(kFixtures / "GCGCA8-2005.gpx", std::nullopt);
  ASSERT_EQ(old.caches.size(), 1u);
  EXPECT_TRUE(old.caches[0].available);
  EXPECT_FALSE(old.caches[0].archived);
  EXPECT_EQ(old.caches[0].encoded_hints, "There Is No Hint");
  EXPECT_TRUE(old.caches[0].attributes.empty());
  EXPECT_EQ(old.caches[0].logs.size(), 8u);

  const auto fa4 = parse_gpx_document(kFixtures / "GC7FA4.gpx", std::nullopt);
  ASSERT_EQ(fa4.caches.size(), 1u);
  const auto& c = fa4.caches[0];
  EXPECT_EQ(c.lon, -73);
  EXPECT_EQ(c.name, "Points géodésiques du Québec");
  EXPECT_EQ(c.container, "Virtual");
  ASSERT_EQ(c.logs.size(), 5u);
  for (const auto& log : c.logs) {
    EXPECT_EQ(log.log_type, "Found it");
    // Both coordinates must be set, since one alone would not give a position.
    EXPECT_TRUE(log.log_lat && log.log_lon);
  }
  EXPECT_EQ(c.logs[0].log_lat, 48.170117);
  EXPECT_EQ(c.logs[0].log_lon, -53.968283);
}

TEST(GpxFixtures, BareGpxAndLocFiles) {
  const auto bare = parse_gpx_document(kFixtures / "geocaching.gpx", std::nullopt);
  // Nine caches although none needs a cache element: a bare wpt is enough to be read as one.
  ASSERT_EQ(bare.caches.size(), 9u);
  EXPECT_EQ(bare.caches[1].gc_code, "GC1A37");
  EXPECT_EQ(bare.caches[1].gpx_desc, "The Troll by a182pilot & Family");
  EXPECT_EQ(bare.caches[1].container, "Unknown");
  // LOC files hold no wpt elements: they are refused as a file type of their own, not read as empty GPX.
  const auto loc = kFixtures / "geocaching.loc";
  // The call has to throw. Reaching ADD_FAILURE means the file was accepted, and without that line
  // the test would pass with nothing checked.
  try {
    parse_gpx_document(loc, std::nullopt);
    ADD_FAILURE() << "a LOC file was read";
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), "Nicht unterstützter Dateityp: '" + loc.string() +
                            "' ist eine LOC-Datei; gelesen werden GPX-Dateien.");
  }
}

}  // namespace
}  // namespace trevanto::import

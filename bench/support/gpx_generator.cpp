#include "support/gpx_generator.h"

#include <fmt/format.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace trevanto::bench {
namespace {

struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

constexpr const char* kWords[] = {"forest", "bridge", "stone", "river", "Märchen", "hidden",
                                  "old",    "path",   "tree",  "bench", "Schatz",  "lake",
                                  "hill",   "café",   "north", "tower"};
constexpr const char* kTypes[] = {"Traditional Cache", "Multi-cache", "Unknown Cache",
                                  "Letterbox Hybrid",  "Earthcache",  "Wherigo Cache"};
constexpr const char* kContainers[] = {"Micro", "Small", "Regular", "Large", "Other", "Not chosen"};
constexpr const char* kLogTypes[] = {"Found it",       "Found it",   "Found it",
                                     "Didn't find it", "Write note", "Owner Maintenance"};

std::string words(Random& r, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += kWords[r.below(16)];
  }
  return out;
}

std::string code(std::uint64_t n) { return fmt::format("GC{:X}", 0x10000 + n); }

// Entity-escaped HTML of about 3.5 KB, as the site writes long descriptions.
std::string html_description(Random& r) {
  std::string out;
  for (int p = 0; p < 6; ++p) {
    out += "&lt;p&gt;&lt;strong&gt;" + words(r, 3) + "&lt;/strong&gt; " + words(r, 32) +
           " &amp;amp; &lt;a href=\"https://example.org/" + std::to_string(r.next() % 1000) + "\"&gt;" +
           words(r, 2) + "&lt;/a&gt;&lt;/p&gt;\n";
  }
  out +=
      "&lt;ul&gt;&lt;li&gt;" + words(r, 6) + "&lt;/li&gt;&lt;li&gt;" + words(r, 6) + "&lt;/li&gt;&lt;/ul&gt;";
  return out;
}

void write_cache(std::string& out, Random& r, std::uint64_t n, const GeneratedGpxSpec& spec) {
  const auto gc = code(n);
  const double lat = 47.0 + static_cast<double>(r.next() % 600000) / 100000.0;
  const double lon = 6.0 + static_cast<double>(r.next() % 900000) / 100000.0;
  const std::string name = words(r, 3);
  const char* type = kTypes[r.below(6)];
  const double d = 1 + r.below(9) * 0.5, t = 1 + r.below(9) * 0.5;
  out += fmt::format(
      "  <wpt lat=\"{:.6f}\" lon=\"{:.6f}\">\n    <time>20{:02}-{:02}-{:02}T00:00:00</time>\n    "
      "<name>{}</name>\n"
      "    <desc>{} by owner{}, {} ({}/{})</desc>\n    <url>https://coord.info/{}</url>\n    "
      "<urlname>{}</urlname>\n"
      "    <sym>Geocache</sym>\n    <type>Geocache|{}</type>\n",
      lat, lon, 5 + r.below(19), 1 + r.below(12), 1 + r.below(28), gc, name, n % 997, type, d, t, gc, name,
      type);
  out += fmt::format(
      "    <groundspeak:cache id=\"{}\" available=\"True\" archived=\"False\" "
      "xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0/1\">\n"
      "      <groundspeak:name>{}</groundspeak:name>\n      "
      "<groundspeak:placed_by>owner{}</groundspeak:placed_by>\n"
      "      <groundspeak:owner id=\"{}\">owner{}</groundspeak:owner>\n      "
      "<groundspeak:type>{}</groundspeak:type>\n"
      "      <groundspeak:container>{}</groundspeak:container>\n      <groundspeak:attributes>\n",
      100000 + n, name, n % 997, 5000 + n % 997, n % 997, type, kContainers[r.below(6)]);
  for (int a = 0; a < spec.attributes_per_cache; ++a) {
    out += fmt::format("        <groundspeak:attribute id=\"{}\" inc=\"{}\">{}</groundspeak:attribute>\n",
                       1 + a * 7, r.below(2), words(r, 2));
  }
  out += fmt::format(
      "      </groundspeak:attributes>\n      <groundspeak:difficulty>{}</groundspeak:difficulty>\n"
      "      <groundspeak:terrain>{}</groundspeak:terrain>\n      "
      "<groundspeak:country>Germany</groundspeak:country>\n"
      "      <groundspeak:state>Baden-Württemberg</groundspeak:state>\n"
      "      <groundspeak:short_description "
      "html=\"True\">&lt;p&gt;{}&lt;/p&gt;</groundspeak:short_description>\n"
      "      <groundspeak:long_description html=\"True\">{}</groundspeak:long_description>\n"
      "      <groundspeak:encoded_hints>{}</groundspeak:encoded_hints>\n      <groundspeak:logs>\n",
      d, t, words(r, 25), html_description(r), words(r, 5));
  for (int l = 0; l < spec.logs_per_cache; ++l) {
    out += fmt::format(
        "        <groundspeak:log id=\"{}\">\n          "
        "<groundspeak:date>20{:02}-{:02}-{:02}T{:02}:00:00Z</groundspeak:date>\n"
        "          <groundspeak:type>{}</groundspeak:type>\n          <groundspeak:finder "
        "id=\"{}\">cacher{}</groundspeak:finder>\n"
        "          <groundspeak:text encoded=\"False\">{}</groundspeak:text>\n        </groundspeak:log>\n",
        n * 10 + static_cast<std::uint64_t>(l) + 1000000, 15 + r.below(10), 1 + r.below(12), 1 + r.below(28),
        r.below(24), kLogTypes[r.below(6)], r.next() % 90000, r.next() % 90000, words(r, 50));
  }
  out += "      </groundspeak:logs>\n      <groundspeak:travelbugs />\n    </groundspeak:cache>\n  </wpt>\n";
}

void write_waypoint(std::string& out, Random& r, std::uint64_t n) {
  const auto gc = code(n);
  out += fmt::format(
      "  <wpt lat=\"{:.6f}\" lon=\"{:.6f}\">\n    <time>2020-01-01T00:00:00</time>\n    <name>PK{}</name>\n"
      "    <cmt>{}</cmt>\n    <desc>Parking</desc>\n    <url>https://coord.info/{}</url>\n    "
      "<urlname>Parking</urlname>\n"
      "    <sym>Parking Area</sym>\n    <type>Waypoint|Parking Area</type>\n  </wpt>\n",
      47.5 + static_cast<double>(r.next() % 100000) / 100000.0,
      8.0 + static_cast<double>(r.next() % 100000) / 100000.0, gc.substr(2), words(r, 8), gc);
}

}  // namespace

std::uint64_t generate_pocket_query_gpx(const std::filesystem::path& path, const GeneratedGpxSpec& spec) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path.string());
  Random r{spec.first_code * 7919 + 17};
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<gpx "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" version=\"1.0\" creator=\"Groundspeak Pocket Query\" "
      "xmlns=\"http://www.topografix.com/GPX/1/0\">\n  <name>Pocket Query</name>\n  "
      "<time>2024-05-01T10:00:00Z</time>\n";
  std::uint64_t size = 0;
  auto flush = [&] {
    size += std::fwrite(out.data(), 1, out.size(), file);
    out.clear();
  };
  for (std::uint64_t i = 0; i < spec.caches; ++i) {
    write_cache(out, r, spec.first_code + i, spec);
    if (out.size() > (1 << 20)) flush();
  }
  for (std::uint64_t i = 0; i < spec.caches; i += 2) {
    for (int w = 0; w < spec.waypoints_per_two_caches; ++w) write_waypoint(out, r, spec.first_code + i);
    if (out.size() > (1 << 20)) flush();
  }
  out += "</gpx>\n";
  flush();
  std::fclose(file);
  return size;
}

}  // namespace trevanto::bench

#include "exports/export_text.h"

#include <gtest/gtest.h>

#include <string>

namespace trevanto::exports {
namespace {

using namespace std::string_literals;

struct EscapeCase {
  std::string input;
  std::string expected;
};

TEST(EscapeXmlText, Table) {
  const EscapeCase cases[] = {
      {"Tom & Jerry's box\"<>", "Tom &amp; Jerry&apos;s box&quot;&lt;&gt;"},
      {"", ""},
      {"a\tb\nc\rd", "a\tb\nc\rd"},
      {"x\0\x01\x0B\x1Fy"s, "xy"},
      {"form\ffeed", "formfeed"},
      {"del\x7F next\xC2\x85 emoji\xF0\x9F\x98\x80", "del\x7F next\xC2\x85 emoji\xF0\x9F\x98\x80"},
      {"&amp;", "&amp;amp;"},
      {"no\xEF\xBF\xBE\xEF\xBF\xBFn-chars", "non-chars"},  // U+FFFE, U+FFFF
      {"keep\xEF\xBF\xBD", "keep\xEF\xBF\xBD"},
      {"bad\xFF byte", "bad\xEF\xBF\xBD byte"},
      {"cut \xC3", "cut \xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"  spaces kept  \r\n", "  spaces kept  \r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_xml_text(c.input), c.expected) << c.input;
}

TEST(EscapeXmlText, AppendsToExistingText) {
  std::string out = "<a>";
  append_xml_escaped(out, "1 < 2");
  EXPECT_EQ(out, "<a>1 &lt; 2");
}

TEST(CacheTypeColor, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"Traditional Cache", "#10b981"},
      {"Multi-cache", "#f59e0b"},
      {"Unknown Cache", "#3b82f6"},
      {"Mystery", "#3b82f6"},
      {"Earthcache", "#06b6d4"},
      {"Virtual Cache", "#a855f7"},
      {"Webcam Cache", "#a855f7"},
      {"Letterbox Hybrid", "#ec4899"},
      {"Wherigo Cache", "#6366f1"},
      {"Mega-Event Cache", "#ef4444"},
      {"Cache In Trash Out Event", "#ef4444"},
      {"CITO", "#ef4444"},
      {"Lab Cache", "#f97316"},
      {"", "#94a3b8"},
      {"Locationless (Reverse) Cache", "#94a3b8"},
      {"Multi Event", "#f59e0b"},         // multi is tested first
      {"TRADITIONAL", "#10b981"},         // lower-cased first
      {"Trad\xC4\xB0tional", "#94a3b8"},  // U+0130 lower-cases to i + combining dot: no hit
      {"Blablabla", "#f97316"},           // substring test: "lab"
  };
  for (const auto& [type, color] : cases) EXPECT_EQ(cache_type_color(type), color) << type;
}

TEST(FormatDdm, Table) {
  struct Case {
    double lat, lon;
    std::string expected;
  };
  const Case cases[] = {
      {48.123456, 11.5, "N 48\xC2\xB0 07.407  E 011\xC2\xB0 30.000"},
      {-33.8568, 151.2153, "S 33\xC2\xB0 51.408  E 151\xC2\xB0 12.918"},
      {0, -0.5, "N 00\xC2\xB0 00.000  W 000\xC2\xB0 30.000"},
      {-0.0, -0.0, "N 00\xC2\xB0 00.000  E 000\xC2\xB0 00.000"},
      // minutes rounding to 60 carry into the degrees
      {10.99999999, -10.99999999, "N 11\xC2\xB0 00.000  W 011\xC2\xB0 00.000"},
      {5.5, 200.25, "N 05\xC2\xB0 30.000  E 200\xC2\xB0 15.000"},
      {123.5, 1234.5, "N 123\xC2\xB0 30.000  E 1234\xC2\xB0 30.000"},  // wider degrees in full
  };
  for (const auto& c : cases) EXPECT_EQ(format_ddm(c.lat, c.lon), c.expected) << c.lat << " " << c.lon;
}

}  // namespace
}  // namespace trevanto::exports

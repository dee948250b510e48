// Version lines, version parsing and precedence of the update check.
#include "update/version.h"

#include <gtest/gtest.h>

#include "util/error.h"

namespace trevanto::update {
namespace {

std::string parse_error(const std::string& text) {
  try {
    parse_version(text);
  } catch (const Error& e) {
    return e.text();
  }
  return "(parsed)";
}

TEST(VersionLine, FirstNonBlankLineWithoutV) {
  struct Case {
    std::string text;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {"v0.4.21\n", "0.4.21"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF\n\r\n  0.4.20  \r\n", "0.4.20"},
      {"V 1.2.3\r\nnext", "1.2.3"},
      {"\t\xE2\x80\x83"
       "2.0\xC2\xA0\n",
       "2.0"},                        // Unicode blanks are trimmed
      {"v\n0.4.21\n", std::nullopt},  // a bare v ends the search
      {"", std::nullopt},
      {" \n\t\n\r\n", std::nullopt},
      {"vv1.0", "v1.0"},  // only one v is removed
  };
  for (const Case& c : cases) EXPECT_EQ(extract_version_line(c.text), c.line) << c.text;
}

TEST(ParseVersion, Errors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "Leere Versionsangabe."},
      {"v", "Leere Versionsangabe."},
      {"1", "Ungültiges Versionsformat: 1"},
      {"1.2.3.4", "Ungültiges Versionsformat: 1.2.3.4"},
      {"x.1", "Ungültige Hauptversion: x.1"},
      {"1.x.0", "Ungültige Nebenversion: 1.x.0"},
      {"1.2.x", "Ungültige Patch-Version: 1.2.x"},
      {"1.2.-3", "Ungültige Patch-Version: 1.2.-3"},
      {"1..3", "Ungültige Nebenversion: 1..3"},
      {"1. 2.3", "Ungültige Nebenversion: 1. 2.3"},
      {"18446744073709551616.0", "Ungültige Hauptversion: 18446744073709551616.0"},
      {"v 1.2.3+build-7.x", "(parsed)"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(parse_error(text), error) << text;
}

TEST(ParseVersion, Fields) {
  ParsedVersion v = parse_version("1.2-RC.010..x-y+meta");
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 2u);
  EXPECT_EQ(v.patch, 0u);
  ASSERT_EQ(v.prerelease.size(), 4u);
  EXPECT_EQ(std::get<std::string>(v.prerelease[0]), "rc");
  EXPECT_EQ(std::get<std::uint64_t>(v.prerelease[1]), 10u);
  EXPECT_EQ(std::get<std::string>(v.prerelease[2]), "");  // empty pieces stay
  EXPECT_EQ(std::get<std::string>(v.prerelease[3]), "x-y");
  EXPECT_TRUE(parse_version("1.2.3-").prerelease.empty());
  EXPECT_TRUE(parse_version("1.2.3- ").prerelease.empty());
  EXPECT_EQ(parse_version("18446744073709551615.0").major, 18446744073709551615u);
}

TEST(NextPrereleaseIdentifier, SplitsAtDots) {
  std::string_view rest = "a.1.";
  std::vector<PrereleaseIdentifier> got;
  while (auto id = next_prerelease_identifier(rest)) got.push_back(*id);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(std::get<std::string>(got[0]), "a");
  EXPECT_EQ(std::get<std::uint64_t>(got[1]), 1u);
  EXPECT_EQ(std::get<std::string>(got[2]), "");
  std::string_view none;
  EXPECT_FALSE(next_prerelease_identifier(none));
}

TEST(ComparePrecedence, Table) {
  // Each pair: the first is lower than the second.
  const std::pair<const char*, const char*> lower[] = {
      {"0.4.20-alpha", "0.4.20"},      {"0.4.20-alpha", "0.4.20-alpha.1"},
      {"0.4.20-alpha", "0.4.20-beta"}, {"0.4.19", "0.4.20-alpha"},
      {"1.0.0-rc.2", "1.0.0-rc.10"},   {"1.0.0-1", "1.0.0-a"},
      {"1.0.0-a", "1.0.0-ab"},         {"1.9.9", "1.10.0"},
      {"1.0.0-a", "1.0.0-B"},          {"0.4.20-alpha", "0.4.21+build.7"},
  };
  for (const auto& [a, b] : lower) {
    EXPECT_TRUE(compare_versions(parse_version(a), parse_version(b)) < 0) << a << " < " << b;
    EXPECT_TRUE(compare_versions(parse_version(b), parse_version(a)) > 0) << b << " > " << a;
  }
  const std::pair<const char*, const char*> equal[] = {
      {"0.4.20-alpha", "0.4.20-ALPHA"}, {"1.0", "1.0.0"}, {"1.0.0+a", "1.0.0+b"}, {"1.0.0-", "1.0.0"}};
  for (const auto& [a, b] : equal)
    EXPECT_TRUE(compare_versions(parse_version(a), parse_version(b)) == 0) << a;
}

}  // namespace
}  // namespace trevanto::update

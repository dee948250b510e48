// Version texts of the update check: the version line of a version file, semantic-version parsing and
// precedence (build metadata ignored, pre-release identifiers compared one by one).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trevanto::update {

// A pre-release identifier: a number or a text with its ASCII letters lower-cased.
using PrereleaseIdentifier = std::variant<std::uint64_t, std::string>;

struct ParsedVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<PrereleaseIdentifier> prerelease;
};

// The first non-blank line of a version text, without a leading "v"; none when that is empty.
std::optional<std::string> extract_version_line(std::string_view text);

// The next dot-separated identifier of a pre-release text; `rest` moves past it and its dot, and becomes a
// default (null) view after the last piece. None for a null view. Empty pieces give empty texts.
std::optional<PrereleaseIdentifier> next_prerelease_identifier(std::string_view& rest);

// Parses a version text; throws trevanto::Error with the German text on failure.
ParsedVersion parse_version(std::string_view text);

// Precedence: less, equal or greater.
std::strong_ordering compare_versions(const ParsedVersion& a, const ParsedVersion& b);

}  // namespace trevanto::update

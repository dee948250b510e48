#include "update/version.h"

#include <charconv>

#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::update {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Digits only with an optional leading "+"; no sign "-", no blanks, no overflow.
std::optional<std::uint64_t> read_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::strong_ordering compare_identifiers(const PrereleaseIdentifier& a, const PrereleaseIdentifier& b) {
  const auto* an = std::get_if<std::uint64_t>(&a);
  const auto* bn = std::get_if<std::uint64_t>(&b);
  if (an && bn) return *an <=> *bn;
  if (an) return std::strong_ordering::less;  // a number is lower than a text
  if (bn) return std::strong_ordering::greater;
  const std::string& at = std::get<std::string>(a);
  const std::string& bt = std::get<std::string>(b);
  int c = at.compare(bt);  // bytes; a prefix is lower
  return c < 0   ? std::strong_ordering::less
         : c > 0 ? std::strong_ordering::greater
                 : std::strong_ordering::equal;
}

}  // namespace

std::optional<std::string> extract_version_line(std::string_view text) {
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = util::trim_unicode(line);
    if (line.empty()) continue;
    if (line.front() == 'v' || line.front() == 'V') line = util::trim_unicode(line.substr(1));
    if (line.empty()) return std::nullopt;
    return std::string(line);
  }
  return std::nullopt;
}

std::optional<PrereleaseIdentifier> next_prerelease_identifier(std::string_view& rest) {
  if (rest.data() == nullptr) return std::nullopt;
  std::size_t dot = rest.find('.');
  std::string_view piece = rest.substr(0, dot);
  rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  if (auto number = read_number(piece)) return PrereleaseIdentifier(*number);
  return PrereleaseIdentifier(lower_ascii(piece));
}

ParsedVersion parse_version(std::string_view text) {
  std::optional<std::string> line = extract_version_line(text);
  if (!line) throw Error("Leere Versionsangabe.");
  std::string_view rest = *line;
  rest = rest.substr(0, rest.find('+'));

  std::string_view core = rest;
  std::string_view pre;
  if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    core = rest.substr(0, dash);
    pre = util::trim_unicode(rest.substr(dash + 1));
  }
  core = util::trim_unicode(core);

  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t dot = core.find('.');
    parts.push_back(core.substr(0, dot));
    if (dot == std::string_view::npos) break;
    core.remove_prefix(dot + 1);
  }
  if (parts.size() < 2 || parts.size() > 3) fail("Ungültiges Versionsformat: {}", *line);

  ParsedVersion version;
  auto major = read_number(parts[0]);
  if (!major) fail("Ungültige Hauptversion: {}", *line);
  auto minor = read_number(parts[1]);
  if (!minor) fail("Ungültige Nebenversion: {}", *line);
  version.major = *major;
  version.minor = *minor;
  if (parts.size() == 3) {
    auto patch = read_number(parts[2]);
    if (!patch) fail("Ungültige Patch-Version: {}", *line);
    version.patch = *patch;
  }
  if (!pre.empty()) {
    // A non-null view marks "pieces left", so that empty pieces between dots stay in the list.
    std::string_view cursor = pre;
    while (auto id = next_prerelease_identifier(cursor)) version.prerelease.push_back(std::move(*id));
  }
  return version;
}

std::strong_ordering compare_versions(const ParsedVersion& a, const ParsedVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.prerelease.empty() || b.prerelease.empty()) {
    if (a.prerelease.empty() && b.prerelease.empty()) return std::strong_ordering::equal;
    return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  std::size_t n = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < n; ++i)
    if (auto c = compare_identifiers(a.prerelease[i], b.prerelease[i]); c != 0) return c;
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace trevanto::update

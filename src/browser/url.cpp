/*
 * Turns address text into a Url and back into its normalised text. parse_url strips the input,
 * reads the scheme, cuts off fragment and query, splits the authority into userinfo, host and port
 * and then builds the path; each step works on what the earlier ones left over, so their order
 * matters. The helpers hold the rules per scheme and per part, and encode escapes the parts as
 * they are stored. A failure travels as a message in the variant, which try_parse_url drops.
 */
#include "browser/url.h"

#include <fmt/format.h>

#include <charconv>
#include <vector>

#include "util/utf8_text.h"

namespace trevanto::browser {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Through is_special this is also the list of special schemes, so a scheme added here changes
// slash handling, the empty-host rule and the path form in parse_url too.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special(std::string_view scheme) { return default_port(scheme).has_value() || scheme == "file"; }

enum class Part { Path, Query, Fragment, Userinfo, Opaque };

// "%" is in none of the sets, so escapes already present pass through and parsing a stored text
// again does not escape them twice: "a b" becomes "a%20b" in a path, and "a%20b" stays as it is.
bool must_encode(unsigned char c, Part part) {
  if (c < 0x20 || c >= 0x7F) return true;
  switch (part) {
    case Part::Opaque:
      return false;
    case Part::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case Part::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case Part::Path:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
             c == '}';
    case Part::Userinfo:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
             c == '}' || c == '/' || c == ';' || c == '=' || c == '[' || c == '\\' || c == ']' || c == '^' ||
             c == '|';
  }
  return false;
}

std::string encode(std::string_view text, Part part) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (must_encode(c, part))
      out += fmt::format("%{:02X}", c);
    else
      out += ch;
  }
  return out;
}

// Escaped dots count as dots, so "/a/%2e%2e/b" resolves to "/b" just as "/a/../b" does.
bool is_single_dot(std::string_view s) { return s == "." || util::iequals_ascii(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || util::iequals_ascii(s, ".%2e") || util::iequals_ascii(s, "%2e.") ||
         util::iequals_ascii(s, "%2e%2e");
}

// The path of a special address: "\" counts as "/", dot segments are resolved.
std::string normalise_path(std::string_view raw) {
  std::vector<std::string> segments;
  std::string current;
  std::string text(raw);
  for (char& c : text)
    if (c == '\\') c = '/';
  // The leading slash is skipped so that it yields no empty first segment; empty segments further
  // in are kept, and "/a//b" stays "/a//b".
  std::size_t start = text.empty() || text[0] != '/' ? 0 : 1;
  std::vector<std::string_view> parts;
  std::string_view view(text);
  view.remove_prefix(start);
  for (;;) {
    auto slash = view.find('/');
    parts.push_back(view.substr(0, slash));
    if (slash == std::string_view::npos) break;
    view.remove_prefix(slash + 1);
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    if (is_double_dot(parts[i])) {
      if (!segments.empty()) segments.pop_back();
      // A dot segment at the end names a directory, so an empty segment keeps the closing slash:
      // "/a/b/.." gives "/a/".
      if (last) segments.emplace_back();
    } else if (is_single_dot(parts[i])) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(encode(parts[i], Part::Path));
    }
  }
  std::string out;
  for (const auto& s : segments) out += "/" + s;
  return out.empty() ? "/" : out;
}

// Both alternatives are strings, so only the index tells them apart: 0 holds the host, 1 the error
// message. Callers must test index() before reading.
std::variant<std::string, std::string> parse_host(std::string_view raw, bool special) {
  if (raw.empty()) {
    if (special) return std::variant<std::string, std::string>(std::in_place_index<1>, "empty host");
    return std::variant<std::string, std::string>(std::in_place_index<0>, "");
  }
  if (raw.front() == '[') {
    if (raw.back() != ']')
      return std::variant<std::string, std::string>(std::in_place_index<1>, "invalid IPv6 address");
    for (char c : raw.substr(1, raw.size() - 2))
      if (!(is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'))
        return std::variant<std::string, std::string>(std::in_place_index<1>, "invalid IPv6 address");
    return std::variant<std::string, std::string>(std::in_place_index<0>, util::ascii_lower(raw));
  }
  for (char ch : raw) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80)
      return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                    "invalid international domain name");
    if (c <= 0x20 || c == 0x7F || ch == '#' || ch == '%' || ch == '/' || ch == ':' || ch == '<' ||
        ch == '>' || ch == '?' || ch == '@' || ch == '[' || ch == '\\' || ch == ']' || ch == '^' || ch == '|')
      return std::variant<std::string, std::string>(std::in_place_index<1>, "invalid domain character");
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>,
                                                special ? util::ascii_lower(raw) : std::string(raw));
}

}  // namespace

std::string Url::text() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += *host;
    if (port) out += fmt::format(":{}", *port);
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::variant<Url, std::string> parse_url(std::string_view input) {
  // Leading and trailing C0 controls and spaces go, and so does every tab and line break.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string text;
  text.reserve(input.size());
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') text += c;

  std::size_t colon = 0;
  if (text.empty() || !is_alpha(text[0])) return std::string("relative URL without a base");
  while (colon < text.size() && (is_alpha(text[colon]) || is_digit(text[colon]) || text[colon] == '+' ||
                                 text[colon] == '-' || text[colon] == '.'))
    ++colon;
  if (colon >= text.size() || text[colon] != ':') return std::string("relative URL without a base");

  Url url;
  url.scheme = util::ascii_lower(std::string_view(text).substr(0, colon));
  std::string_view rest = std::string_view(text).substr(colon + 1);

  // Fragment and query come off first.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    // The fragment has to go before the query is sought, because a "?" behind "#" belongs to the
    // fragment: "?b#c?d" yields the query "b" and the fragment "c?d".
    url.fragment = encode(rest.substr(hash + 1), Part::Fragment);
    rest = rest.substr(0, hash);
  }
  const bool special = is_special(url.scheme);
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = encode(rest.substr(question + 1), Part::Query);
    rest = rest.substr(0, question);
  }

  auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
  bool has_authority = false;
  if (special && url.scheme != "file") {
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    has_authority = true;
  } else if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
    rest.remove_prefix(2);
    has_authority = true;
  }

  if (has_authority) {
    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end])) ++end;
    std::string_view authority = rest.substr(0, end);
    rest = rest.substr(end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      url.userinfo = encode(authority.substr(0, at), Part::Userinfo);
      authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    auto port_colon = authority.rfind(':');
    // A colon with a "]" behind it lies inside an IPv6 address: "[::1]" has no port, "[::1]:8080"
    // has one.
    if (port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
      host = authority.substr(0, port_colon);
      std::string_view port_text = authority.substr(port_colon + 1);
      if (!port_text.empty()) {
        unsigned value = 0;
        auto [end_ptr, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
        if (ec != std::errc() || end_ptr != port_text.data() + port_text.size() || value > 65535)
          return std::string("invalid port number");
        // A scheme without a default port gives nullopt, which differs from every number, so its
        // port is kept.
        if (default_port(url.scheme) != static_cast<std::uint16_t>(value))
          url.port = static_cast<std::uint16_t>(value);
      }
    }
    if (url.scheme == "file" && util::iequals_ascii(host, "localhost")) host = {};
    auto parsed = parse_host(host, special && url.scheme != "file");
    if (parsed.index() == 1) return std::get<1>(parsed);
    url.host = std::get<0>(parsed);
  } else if (url.scheme == "file") {
    url.host = std::string();
  }

  // A special address has at least "/" as its path. Another scheme with an authority may keep an
  // empty path, and without an authority the rest stays opaque, with no dot segments resolved.
  if (special)
    url.path = normalise_path(rest);
  else if (has_authority)
    url.path = rest.empty() ? std::string() : normalise_path(rest);
  else
    url.path = encode(rest, Part::Opaque);
  return url;
}

std::optional<Url> try_parse_url(std::string_view text) {
  auto parsed = parse_url(text);
  if (auto* url = std::get_if<Url>(&parsed)) return std::move(*url);
  return std::nullopt;
}

}  // namespace trevanto::browser

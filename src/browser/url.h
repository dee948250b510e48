// Absolute addresses as the in-app browser reads them: scheme, host, port, path, query and fragment,
// with the normalised text form in which tabs store them (lower-case scheme and host, default port
// dropped, "/" for an empty path of http and https, dot segments resolved, unsafe bytes percent-encoded).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace trevanto::browser {

struct Url {
  std::string scheme;                 // lower case, without ":"
  std::string userinfo;               // "user" or "user:password", without "@"
  std::optional<std::string> host;    // lower case for http, https and the other special schemes
  std::optional<std::uint16_t> port;  // none for the scheme's default port
  std::string path;  // "/..." for special schemes; the opaque rest for addresses like "mailto:"
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  std::string text() const;  // the normalised text form
  bool is_http() const { return scheme == "http" || scheme == "https"; }
};

// Parses an absolute address, or gives the parser's message ("relative URL without a base", "empty host",
// "invalid port number", "invalid domain character", ...).
std::variant<Url, std::string> parse_url(std::string_view text);

// The parsed address, or nullopt.
std::optional<Url> try_parse_url(std::string_view text);

}  // namespace trevanto::browser

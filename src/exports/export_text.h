// Text helpers shared by the export writers: XML/HTML escaping, the marker colour of a cache type and
// coordinates in degrees and decimal minutes.
#pragma once

#include <string>
#include <string_view>

namespace trevanto::exports {

// The text made safe for XML and HTML element text and attribute values: & < > " ' become entities,
// control characters below U+0020 other than TAB, LF and CR are dropped, as are U+FFFE and U+FFFF;
// ill-formed UTF-8 becomes U+FFFD. Everything else is kept unchanged.
std::string escape_xml_text(std::string_view text);

// The same, appended to `out`.
void append_xml_escaped(std::string& out, std::string_view text);

// "#rrggbb" of the first type keyword the lower-cased type contains (traditional, multi, ...).
std::string_view cache_type_color(std::string_view cache_type);

// "N 48° 07.407  E 011° 30.000": minutes rounded to three decimals, a carry to 60 moving into the degrees.
std::string format_ddm(double lat, double lon);

}  // namespace trevanto::exports

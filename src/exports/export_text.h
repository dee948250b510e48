// Text helpers shared by the export writers: XML/HTML escaping, the marker colour of a cache type and
// coordinates in degrees and decimal minutes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/cache_record.h"

namespace trevanto::exports {

// The text made safe for XML and HTML element text and attribute values: & < > " ' become entities,
// control characters below U+0020 other than TAB, LF and CR are dropped, as are U+FFFE and U+FFFF;
// ill-formed UTF-8 becomes U+FFFD. Everything else is kept unchanged.
std::string escape_xml_text(std::string_view text);

// The same, appended to `out`.
void append_xml_escaped(std::string& out, std::string_view text);

// The marker group of a cache type: the first keyword the lower-cased type contains, tested in the
// order of the enumerators (traditional, multi, unknown or mystery, earth, ...).
enum class CacheTypeGroup {
  Traditional,
  Multi,
  Mystery,
  Earth,
  Virtual,
  Letterbox,
  Wherigo,
  Event,
  Lab,
  Other
};
CacheTypeGroup cache_type_group(std::string_view cache_type);

// `indent`, <tag>escaped text</tag> and CR LF, appended.
void append_element_line(std::string& out, std::string_view indent, std::string_view tag,
                         std::string_view text);

// The text trimmed of Unicode white space when it is present and not blank.
std::optional<std::string_view> trimmed_text(const std::optional<std::string>& text);

// What the KML balloon and the tour card call a cache: archived; else, when available, found or active;
// else disabled.
enum class CacheStatus { Archived, Found, Active, Disabled };
CacheStatus cache_status(const db::CacheRecord& cache);

// "#rrggbb" of the type's group.
std::string_view cache_type_color(std::string_view cache_type);

// `value` in fixed notation with `decimals` decimals, appended ("-0.500000").
void append_fixed(std::string& out, double value, int decimals);

// A rating as the exports show it: "2.0" for a whole number, else the shortest form that reads back
// ("2.5", "1.75"); "–" when absent or not finite.
std::string format_rating(const std::optional<double>& value);

// The listing address: the stored url when there is one (also an empty one), else the short link.
std::string listing_url(const db::CacheRecord& cache);

// The listing address for a link the user can follow: the stored url only when it is a web address
// ("http://" or "https://", any case), else the short link. Keeps javascript: and file: out of pages.
std::string web_listing_url(const db::CacheRecord& cache);

// "N 48° 07.407  E 011° 30.000": minutes rounded to three decimals, a carry to 60 moving into the degrees.
std::string format_ddm(double lat, double lon);

}  // namespace trevanto::exports

// The marked document titles that page scripts send, read without touching any state: script-result
// chunks, Project-GC messages, user profiles, open-tab requests and page summaries, plus the debug texts
// of the browser log lines that report them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/managed_states.h"

namespace trevanto::browser {

inline constexpr std::string_view kMarkerPrefix = "__TRVN_";
inline constexpr std::string_view kPgcMarker = "__TRVN_PGC__:";
inline constexpr std::string_view kUserProfileMarker = "__TRVN_USER_PROFILE__:";
inline constexpr std::string_view kOpenTabMarker = "__TRVN_OPEN_TAB__:";
inline constexpr std::string_view kPageMarker = "__TRVN_PAGE__:";

// Chunk totals above this are dropped before anything is allocated.
inline constexpr std::uint64_t kMaxResultChunks = 4096;

// An unsigned decimal: digits only, one leading "+" allowed; empty or overflowing gives none.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

// "{id}:{index}:{total}:{text}"; the text may hold further colons.
struct ResultChunk {
  std::uint64_t id = 0;
  std::uint64_t index = 0;
  std::uint64_t total = 0;
  std::string_view text;
};
std::optional<ResultChunk> parse_result_chunk(std::string_view payload);

// "{kind}|{detail parts...}|{sequence}": the kind trimmed; the parts between the first and the last,
// joined with "|", are the detail. None for an empty kind.
struct PgcMessage {
  std::string kind;
  std::optional<std::string> detail;
};
std::optional<PgcMessage> parse_pgc_message(std::string_view payload);

// A profile message that names a user or a usable home; none when it does neither or is malformed.
struct UserProfile {
  std::optional<std::string> username;  // trimmed, never empty
  std::optional<double> home_lat;       // both or neither
  std::optional<double> home_lon;
};
std::optional<UserProfile> parse_user_profile(std::string_view payload);

// {"username", "homeLat", "homeLon"} with nulls for what is missing.
std::string user_profile_event_payload(const UserProfile& profile);

// The address text of an open-tab request: after the first "|" when there is one, trimmed.
std::string open_tab_address_text(std::string_view payload);

// What one page summary says about its page.
struct PageScrapeResult {
  std::optional<app::PageFavoriteSnapshot> favorite;
  std::optional<app::PagePersonalNoteSnapshot> personal_note;
  std::optional<std::string> gc_code;
  bool has_gpx_download = false;
  std::optional<std::string> quick_add_kind;  // "list" or "cache"
};

// "{favourite}|{gc code}|{kind}|{percent-encoded note}".
PageScrapeResult parse_page_summary(std::string_view payload);

// The favourite count of a page field: digits with the separators blank, apostrophe, comma, full stop,
// U+00A0 and U+202F; anything else, no digits or an overflow gives none.
std::optional<std::int64_t> parse_favorite_count(std::string_view field);

// The note of a page field: percent-decoded bytes read as UTF-8 (invalid sequences become U+FFFD),
// trimmed; none when empty.
std::optional<std::string> decode_page_note(std::string_view field);

// Debug texts: Some("text") with the text quoted and escaped, or None; the summary as
// PageScrapeResult { favorite: ..., ... }.
std::string debug_quoted(std::string_view text);
std::string debug_option(const std::optional<std::string>& text);
std::string debug_text(const PageScrapeResult& result);

}  // namespace trevanto::browser

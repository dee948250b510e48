// Fuzz target: each input as the payload of every marked title a page script can send (result chunks,
// Project-GC messages, user profiles, open-tab requests, page summaries) and as the page fields they hold.
// Besides not crashing, what the readers answer must hold: chunk texts within the payload, profile homes
// finite and in range, notes valid UTF-8, and every event payload JSON.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "browser/title_messages.h"
#include "util/utf8_text.h"

using namespace trevanto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)browser::parse_unsigned_decimal(text);
  if (auto chunk = browser::parse_result_chunk(text)) {
    const char* begin = chunk->text.data();
    if (!chunk->text.empty() &&
        (begin < text.data() || begin + chunk->text.size() > text.data() + text.size()))
      __builtin_trap();
  }
  if (auto message = browser::parse_pgc_message(text)) {
    if (message->kind.empty()) __builtin_trap();
  }
  if (auto profile = browser::parse_user_profile(text)) {
    if (profile->home_lat.has_value() != profile->home_lon.has_value()) __builtin_trap();
    if (profile->home_lat && (!std::isfinite(*profile->home_lat) || std::fabs(*profile->home_lat) > 90 ||
                              !std::isfinite(*profile->home_lon) || std::fabs(*profile->home_lon) > 180))
      __builtin_trap();
    if (profile->username && profile->username->empty()) __builtin_trap();
    // The event payload must be JSON (the page parses it).
    (void)Json::parse(browser::user_profile_event_payload(*profile));
  }
  (void)browser::open_tab_address_text(text);
  auto summary = browser::parse_page_summary(text);
  (void)browser::debug_text(summary);
  if (summary.personal_note && !util::is_valid_utf8(summary.personal_note->personal_note)) __builtin_trap();
  (void)browser::parse_favorite_count(text);
  if (auto note = browser::decode_page_note(text)) {
    if (!util::is_valid_utf8(*note) || note->empty()) __builtin_trap();
  }
  (void)browser::debug_quoted(text);
  return 0;
}

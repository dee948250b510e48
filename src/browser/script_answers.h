// The page-script runner's answer texts: the page-side template that wraps a script body and sends its
// outcome as marked title chunks, and the decoding of the joined chunks ("b:" base64, "u:" percent-encoded,
// or plain) into a JSON value or the German error text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "util/json.h"

namespace trevanto::browser {

inline constexpr std::string_view kMacroResultMarker = "__TRVN_MACRO_RES__:";
inline constexpr std::size_t kResultChunkLength = 800;

// A failed page-script run: the German text the caller passes on.
struct ScriptFailure {
  std::string text;
  bool operator==(const ScriptFailure&) const = default;
};

// The value a script answered, or why there is none.
using ScriptOutcome = std::variant<Json, ScriptFailure>;

// The page script that runs `body` as the body of an async function and sends {"ok": ..., ...} as
// "b:"-prefixed base64 of its UTF-8 JSON, in chunks of 800 characters 35 ms apart, titled
// "__TRVN_MACRO_RES__:{id}:{index}:{total}:{chunk}". The body is inserted unchanged.
std::string build_page_script(std::uint64_t request_id, std::string_view body);

// The bytes of the base64 text after "b:" (whitespace ignored, "=" may end any group), or the error text.
std::variant<std::string, ScriptFailure> decode_base64_answer(std::string_view text);

// "%XY" with two hex digits becomes that byte; everything else, "+" included, stays as it is.
std::string percent_decode_bytes(std::string_view text);

// The percent-decoded text, or the error text when the bytes are not UTF-8.
std::variant<std::string, ScriptFailure> percent_decode_utf8(std::string_view text);

// The text of a joined answer by its prefix: "b:" base64, "u:" percent-encoded, else unchanged.
std::variant<std::string, ScriptFailure> decode_script_answer(std::string_view joined);

// The value of a decoded answer {"ok": true, "value": ...}, or the error text.
ScriptOutcome interpret_script_answer(std::string_view decoded);

// decode_script_answer, then interpret_script_answer.
ScriptOutcome script_outcome_from_joined(std::string_view joined);

}  // namespace trevanto::browser

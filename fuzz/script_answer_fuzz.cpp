// Fuzz target: each input as the joined answer of a page script ("b:" base64, "u:" percent-encoded or
// plain) through the decoding and the reading of {"ok": ..., "value": ...}, and as a script body of the
// page template. A value that comes out must serialise as JSON again; decoded "u:" text must be UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "browser/script_answers.h"
#include "util/utf8_text.h"

using namespace trevanto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto outcome = browser::script_outcome_from_joined(text);
  if (auto* value = std::get_if<Json>(&outcome)) (void)value->dump();
  auto direct = browser::interpret_script_answer(text);
  if (auto* value = std::get_if<Json>(&direct)) (void)value->dump();
  (void)browser::decode_base64_answer(text);
  (void)browser::percent_decode_bytes(text);
  auto decoded = browser::percent_decode_utf8(text);
  if (auto* utf8 = std::get_if<std::string>(&decoded); utf8 && !util::is_valid_utf8(*utf8)) __builtin_trap();
  (void)browser::decode_script_answer(text);
  (void)browser::build_page_script(size, text);
  return 0;
}

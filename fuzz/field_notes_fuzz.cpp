// Fuzz target: field-notes bytes through decoding, record splitting and line interpretation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "import/field_notes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto parse = trevanto::import::parse_field_notes(
      trevanto::import::split_field_note_records(trevanto::import::decode_field_notes_bytes(bytes)));
  for (const auto& entry : parse.entries)
    if (entry.code.empty() || entry.log_type.empty()) __builtin_trap();
  return 0;
}

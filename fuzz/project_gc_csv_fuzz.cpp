// Fuzz target: Project-GC CSV bytes through decoding, delimiter and header detection and row parsing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "import/project_gc_csv.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    auto parse = trevanto::import::parse_project_gc_csv(bytes);
    for (const auto& row : parse.rows)
      if (row.code.empty() || row.code.size() > 20 || (row.favorite_points && *row.favorite_points < 0))
        __builtin_trap();
  } catch (const trevanto::Error&) {
  }
  return 0;
}

// Fuzz target: each input as the update server's version file: the version line, then the semantic
// version it names. A parsed version must compare equal to itself and order consistently against a fixed
// one.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/version.h"
#include "util/error.h"

using namespace trevanto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const update::ParsedVersion fixed = update::parse_version("1.4.0-beta.2");

  if (auto line = update::extract_version_line(text)) {
    try {
      update::ParsedVersion version = update::parse_version(*line);
      if (update::compare_versions(version, version) != std::strong_ordering::equal) __builtin_trap();
      auto forward = update::compare_versions(version, fixed);
      auto backward = update::compare_versions(fixed, version);
      if ((forward < 0) != (backward > 0) || (forward == 0) != (backward == 0)) __builtin_trap();
    } catch (const Error&) {
    }
  }
  try {
    (void)update::parse_version(text);
  } catch (const Error&) {
  }
  std::string_view rest = text;
  for (int i = 0; i < 64 && rest.data(); ++i) (void)update::next_prerelease_identifier(rest);
  return 0;
}

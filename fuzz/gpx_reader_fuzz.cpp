// libFuzzer target for the GPX reader: any bytes either read or give one of the two error texts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "import/gpx_reader.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first byte picks a cacher name, so the own-log rules run too.
  const std::optional<std::string> cacher =
      size > 0 && (data[0] & 1) ? std::optional<std::string>("Alice") : std::nullopt;
  try {
    const auto document = trevanto::import::parse_gpx_text(text, cacher);
    for (const auto& cache : document.caches) {
      if (cache.gc_code.empty()) std::abort();
      for (const auto& log : cache.logs) {
        if (log.log_id.empty()) std::abort();
      }
      if (!trevanto::import::coordinates_in_range(cache.lat, cache.lon)) std::abort();
    }
    for (const auto& waypoint : document.waypoints) {
      if (waypoint.code.empty()) std::abort();
    }
  } catch (const trevanto::Error& e) {
    const std::string_view message = e.text();
    if (!message.starts_with("Ungültiges GPX/XML-Format: ") && !message.starts_with("Datei '")) std::abort();
  }
  trevanto::import::normalize_log_date(text);
  return 0;
}

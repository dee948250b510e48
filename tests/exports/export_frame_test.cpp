#include "exports/export_frame.h"

#include <gtest/gtest.h>

#include "exports/gpx_export.h"

namespace trevanto::exports {
namespace {

TEST(AddDefaultExtension, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"export", "export.gpx"},
      {"/tmp/out/export", "/tmp/out/export.gpx"},
      {".hidden", ".hidden.gpx"},
      {"dir/.hidden", "dir/.hidden.gpx"},
      {"caches.", "caches."},
      {"x.txt", "x.txt"},
      {"caches.zip", "caches.zip"},
      {"my.dir/export", "my.dir/export.gpx"},
      {"..", ".."},
      {".", "."},
      {"dir/..", "dir/.."},
      {"dir/", "dir/"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(add_default_extension(in, "gpx").native(), out) << in;
}

TEST(FileStem, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"tour.2024.gpx", "tour.2024"},
      {"/a/b/caches.gpx", "caches"},
      {"caches.zip", "caches"},
      {".hidden", ".hidden"},
      {".hidden.gpx", ".hidden"},
      {"caches.", "caches"},
      {"bad\xFF.gpx", "geocaches_export"},
      {"", "geocaches_export"},
      {"dir/", "geocaches_export"},
      {"..", "geocaches_export"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(file_stem_or(in, kDefaultExportStem), out) << in;
}

TEST(ExportResultJson, CompactKeysInOrder) {
  ExportResult result{"/tmp/a\xFF.gpx", 3, 4, 18446744073709551615ull};
  EXPECT_EQ(serialize_export_result(result),
            "{\"path\":\"/tmp/a\xEF\xBF\xBD.gpx\",\"cachesExported\":3,\"waypointsExported\":4,"
            "\"logsExported\":18446744073709551615}");
}

}  // namespace
}  // namespace trevanto::exports

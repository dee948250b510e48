#include "elevation/sampling.h"

#include <gtest/gtest.h>

#include "elevation/tile_maker.h"
#include "elevation/tiles.h"
#include "support/temp_dir.h"

namespace trevanto::elevation {
namespace {

namespace fs = std::filesystem;
using testing::gzip_bytes;
using testing::make_hgt;
using testing::TempDir;
using testing::write_file;

std::int16_t negative_column(std::size_t, std::size_t col) {
  return static_cast<std::int16_t>(-(44 + static_cast<int>(col)));
}

// A constant 500 m tile with a void and a 9001 beside the point (47.5, 8.046875) → row 600, col 56..57.
std::int16_t constant_with_holes(std::size_t row, std::size_t col) {
  if (row == 600 && col == 56) return kVoidSample;
  if (row == 601 && col == 57) return 9001;
  if (row >= 700 && row <= 701 && col >= 10 && col <= 11) return kVoidSample;  // all four void
  if (row == 800 && col == 10) return -501;
  if (row == 800 && col == 11) return 9000;
  if (row == 801 && col == 10) return -500;
  if (row == 801 && col == 11) return 9001;
  return 500;
}

struct SampleCase {
  const char* what;
  std::size_t side;
  std::int16_t (*height)(std::size_t, std::size_t);
  double lat, lon;
  std::optional<double> expected;
};

TEST(Sampling, InterpolatesWithRenormalisedWeights) {
  const double row600 = 47.5;                    // fy = 0.5 → row 600, dy 0
  const double row600_half = 47.5 - 1.0 / 2400;  // y = 600.5
  const SampleCase cases[] = {
      {"between columns", 1201, testing::column_height, row600, 8.046875, 100.3},  // 100.25
      {"negative heights", 1201, negative_column, row600, 8.046875, -100.3},       // -100.25
      {"half column", 1201, testing::column_height, row600, 8.03125, 81.5},        // x = 37.5
      {"on a sample", 1201, testing::column_height, row600, 8.0, 44.0},
      {"west edge", 1201, testing::column_height, 47.2, 7.5, 44.0},    // dlon < 0 → 0
      {"east edge", 1201, testing::column_height, 47.2, 9.5, 1244.0},  // dlon > 1 → 1
      {"void and 9001 drop out", 1201, constant_with_holes, row600_half, 8.046875, 500.0},
      {"all four void", 1201, constant_with_holes, 47.0 + (1200 - 700.5) / 1200, 8.0 + 10.5 / 1200,
       std::nullopt},
      {"limits -500 and 9000 count", 1201, constant_with_holes, 47.0 + (1200 - 800.5) / 1200,
       8.0 + 10.5 / 1200, (9000.0 - 500.0) / 2},
      {"full resolution", 3601, testing::column_height, row600, 8.046875, 212.8},  // 212.75
  };
  for (const SampleCase& c : cases) {
    HeightGrid grid{c.side, {}};
    std::string bytes = make_hgt(c.side, c.height);
    grid.bytes.assign(bytes.begin(), bytes.end());
    EXPECT_EQ(sample_point(grid, 47, 8, c.lat, c.lon), c.expected) << c.what;
  }
}

TEST(Sampling, TileCornersAtTheWorldsEdge) {
  HeightGrid grid{1201, {}};
  std::string bytes =
      make_hgt(1201, [](std::size_t r, std::size_t c) { return static_cast<std::int16_t>(r + c); });
  grid.bytes.assign(bytes.begin(), bytes.end());
  TileKey key = tile_key_for(90.0, 180.0);
  EXPECT_EQ(sample_point(grid, key.lat, key.lon, 90.0, 180.0), 1200.0);  // row 0, col 1200
  EXPECT_EQ(sample_point(grid, -90, -180, -90.0, -180.0), 1200.0);       // row 1200, col 0
}

TEST(Sampling, ReadsGzipAndPlainFilesAndReportsBadOnes) {
  TempDir dir;
  std::string plain = make_hgt(1201, testing::column_height);
  write_file(dir / "N47E008.HGT.GZ", gzip_bytes(plain));
  write_file(dir / "N47E009.hgt", plain);
  write_file(dir / "N47E010.hgt.gz", plain);  // not gzip
  write_file(dir / "N47E011.hgt", plain.substr(2));
  write_file(dir / "N47E012.hgt", make_hgt(3601, testing::column_height));
  write_file(dir / "N47E013.hgt.gz", gzip_bytes(std::string(30'000'000, 'a')));

  std::vector<CachePoint> points = {{"GC1", 47.5, 8.046875}, {"GC2", 47.5, 8.0}};
  auto gz = sample_tile_elevations(dir / "N47E008.HGT.GZ", 47, 8, points);
  ASSERT_FALSE(gz.error) << *gz.error;
  ASSERT_EQ(gz.values.size(), 2u);
  EXPECT_EQ(gz.values[0].gc_code, "GC1");
  EXPECT_EQ(gz.values[0].elevation, 100.3);
  EXPECT_EQ(gz.values[1].elevation, 44.0);
  EXPECT_EQ(gz.failed, 0u);

  auto hgt = sample_tile_elevations(dir / "N47E009.hgt", 47, 8, points);
  ASSERT_FALSE(hgt.error);
  EXPECT_EQ(hgt.values[0].elevation, 100.3);

  auto full = sample_tile_elevations(dir / "N47E012.hgt", 47, 8, points);
  ASSERT_FALSE(full.error);
  EXPECT_EQ(full.values[0].elevation, 212.8);

  std::string path = (dir / "N47E010.hgt.gz").string();
  auto not_gzip = sample_tile_elevations(path, 47, 8, points);
  ASSERT_TRUE(not_gzip.error);
  EXPECT_TRUE(not_gzip.error->starts_with("Kachel " + path + " konnte nicht entpackt werden: "))
      << *not_gzip.error;
  EXPECT_TRUE(not_gzip.values.empty());

  auto short_file = sample_tile_elevations(dir / "N47E011.hgt", 47, 8, points);
  EXPECT_EQ(short_file.error, "Unbekannte HGT-Dateigröße: 2884800 Bytes (erwartet SRTM3 oder SRTM1)");

  auto big = sample_tile_elevations(dir / "N47E013.hgt.gz", 47, 8, points);
  EXPECT_EQ(big.error, "Unbekannte HGT-Dateigröße: 25934403 Bytes (erwartet SRTM3 oder SRTM1)");

  std::string gone = (dir / "N40E000.hgt.gz").string();
  auto missing = sample_tile_elevations(gone, 40, 0, points);
  EXPECT_EQ(missing.error, "Kachel " + gone + " konnte nicht geöffnet werden: No such file or directory");
  std::string gone_plain = (dir / "N40E000.hgt").string();
  EXPECT_EQ(sample_tile_elevations(gone_plain, 40, 0, points).error,
            "Kachel " + gone_plain + " konnte nicht gelesen werden: No such file or directory");
}

TEST(Sampling, PointsWithoutUsableSamplesAreCounted) {
  TempDir dir;
  write_file(dir / "N47E008.hgt", make_hgt(1201, [](std::size_t, std::size_t) { return kVoidSample; }));
  std::vector<CachePoint> points = {{"GC1", 47.5, 8.5}, {"GC2", 47.1, 8.1}};
  auto out = sample_tile_elevations(dir / "N47E008.hgt", 47, 8, points);
  ASSERT_FALSE(out.error);
  EXPECT_TRUE(out.values.empty());
  EXPECT_EQ(out.failed, 2u);
}

TEST(Sampling, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(round_to_decimetre(100.25), 100.3);
  EXPECT_EQ(round_to_decimetre(-100.25), -100.3);
  EXPECT_EQ(round_to_decimetre(100.24), 100.2);
  EXPECT_EQ(round_to_decimetre(0.04), 0.0);
}

}  // namespace
}  // namespace trevanto::elevation

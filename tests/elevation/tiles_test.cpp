#include "elevation/tiles.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "elevation/tile_maker.h"
#include "support/temp_dir.h"

namespace trevanto::elevation {
namespace {

namespace fs = std::filesystem;
using testing::gunzip_bytes;
using testing::gzip_bytes;
using testing::make_hgt;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct KeyCase {
  double lat, lon;
  TileKey key;
  const char* name;
};

TEST(TileKeys, CoordinatesMapToKeysAndNames) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const KeyCase cases[] = {
      {47.99, 8.5, {47, 8}, "N47E008"},        {-33.5, -70.25, {-34, -71}, "S34W071"},
      {0.0, 0.0, {0, 0}, "N00E000"},           {-0.5, -0.5, {-1, -1}, "S01W001"},
      {-0.0001, -0.0001, {-1, -1}, "S01W001"}, {90.0, 180.0, {89, 179}, "N89E179"},
      {-90.0, -180.0, {-90, -180}, "S90W180"}, {nan, nan, {0, 0}, "N00E000"},
      {inf, -inf, {89, -180}, "N89W180"},      {1e300, -1e300, {89, -180}, "N89W180"},
      {50.11, 8.68, {50, 8}, "N50E008"},       {47.9999, 7.5, {47, 7}, "N47E007"},
  };
  for (const KeyCase& c : cases) {
    TileKey key = tile_key_for(c.lat, c.lon);
    EXPECT_EQ(key, c.key) << c.lat << "," << c.lon;
    EXPECT_EQ(tile_name(key), c.name);
  }
  EXPECT_EQ(tile_folder_name({47, 8}), "N47");
  EXPECT_EQ(tile_folder_name({-34, -71}), "S34");
}

TEST(TileKeys, OrderIsSouthToNorthThenWestToEast) {
  EXPECT_LT((TileKey{47, 9}), (TileKey{48, 6}));
  EXPECT_LT((TileKey{47, -1}), (TileKey{47, 0}));
  EXPECT_EQ((TileKey{47, 8}), (TileKey{47, 8}));
}

TEST(LocalTiles, LookupPrefersStoredTileAndSkipsFolders) {
  TempDir dir;
  EXPECT_FALSE(find_local_tile(dir.path(), {47, 8}));
  write_file(dir / "N47E008.hgt", "x");
  EXPECT_EQ(find_local_tile(dir.path(), {47, 8}), dir / "N47E008.hgt");
  write_file(dir / "N47E008.hgt.gz", "x");
  EXPECT_EQ(find_local_tile(dir.path(), {47, 8}), dir / "N47E008.hgt.gz");

  fs::create_directories(dir / "N48E008.hgt.gz");
  write_file(dir / "N48E008.hgt", "x");
  EXPECT_EQ(find_local_tile(dir.path(), {48, 8}), dir / "N48E008.hgt");

  write_file(dir / "elsewhere.bin", "x");
  fs::create_symlink(dir / "elsewhere.bin", dir / "N49E008.hgt.gz");
  EXPECT_EQ(find_local_tile(dir.path(), {49, 8}), dir / "N49E008.hgt.gz");
  fs::create_symlink(dir / "gone.bin", dir / "N50E008.hgt.gz");
  EXPECT_FALSE(find_local_tile(dir.path(), {50, 8}));
}

TEST(LocalTiles, MissingTilesInKeyOrder) {
  TempDir dir;
  write_file(dir / "N47E008.hgt.gz", "x");
  write_file(dir / "N48E009.hgt", "x");
  std::vector<TileKey> keys = {{47, 7}, {47, 8}, {48, 8}, {48, 9}, {49, 0}};
  std::span<const TileKey> rest(keys);
  EXPECT_EQ(first_missing_tile(dir.path(), rest), (TileKey{47, 7}));
  EXPECT_EQ(rest.size(), 4u);
  EXPECT_EQ(first_missing_tile(dir.path(), rest), (TileKey{48, 8}));
  EXPECT_EQ(missing_tiles(dir.path(), keys), (std::vector<TileKey>{{47, 7}, {48, 8}, {49, 0}}));
  EXPECT_FALSE(first_missing_tile(fs::path(dir / "nothing"), rest = {}));
}

// ---- storing ----

class StoreTile : public ::testing::Test {
 protected:
  fs::path tiles() const { return dir.path() / "data" / "dem_tiles"; }
  fs::path stored() const { return tiles() / "N47E008.hgt.gz"; }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(tiles()))
      if (entry.path().extension() == ".tmp") out.push_back(entry.path().filename());
    return out;
  }
  TempDir dir;
};

TEST_F(StoreTile, GzipBodyOfTheRightSizeIsStoredByteForByte) {
  std::string plain = make_hgt(kSrtm3Side, testing::column_height);
  std::string body = gzip_bytes(plain, 9);
  ASSERT_FALSE(store_dem_tile(tiles(), "N47E008", bytes_of(body)));
  EXPECT_EQ(read_file(stored()), body);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(StoreTile, PlainBodyIsStoredAsFastGzipWithAPlainHeader) {
  std::string plain = make_hgt(kSrtm3Side, testing::column_height);
  ASSERT_FALSE(store_dem_tile(tiles(), "N47E008", bytes_of(plain)));
  std::string file = read_file(stored());
  const unsigned char header[10] = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x04, 0xFF};
  ASSERT_GE(file.size(), 10u);
  EXPECT_EQ(file.substr(0, 10), std::string(reinterpret_cast<const char*>(header), 10));
  EXPECT_EQ(gunzip_bytes(file), plain);
  struct stat st;
  ASSERT_EQ(::stat(stored().c_str(), &st), 0);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(StoreTile, OneArcSecondTileIsThinnedToEveryThirdSample) {
  auto height = [](std::size_t r, std::size_t c) { return static_cast<std::int16_t>(r * 7 + c); };
  std::string source = make_hgt(kSrtm1Side, height);
  for (const std::string& body : {source, gzip_bytes(source, 1)}) {
    ASSERT_FALSE(store_dem_tile(tiles(), "N47E008", bytes_of(body)));
    std::string out = gunzip_bytes(read_file(stored()));
    ASSERT_EQ(out.size(), kSrtm3Bytes);
    auto at = [&](std::size_t r, std::size_t c) {
      auto hi = static_cast<unsigned char>(out[(r * kSrtm3Side + c) * 2]);
      auto lo = static_cast<unsigned char>(out[(r * kSrtm3Side + c) * 2 + 1]);
      return static_cast<std::int16_t>((hi << 8) | lo);
    };
    EXPECT_EQ(at(0, 0), height(0, 0));
    EXPECT_EQ(at(1, 1), height(3, 3));
    EXPECT_EQ(at(1200, 5), height(3600, 15));
    EXPECT_EQ(at(1200, 1200), height(3600, 3600));
  }
}

TEST_F(StoreTile, WrongSizesAreRefusedAndLeaveTheStoredTile) {
  std::string good = make_hgt(kSrtm3Side, testing::column_height);
  ASSERT_FALSE(store_dem_tile(tiles(), "N47E008", bytes_of(good)));
  std::string before = read_file(stored());
  struct Case {
    std::string body;
    std::size_t length;
  };
  const Case cases[] = {
      {"", 0},
      {"x", 1},
      {std::string(kSrtm3Bytes - 2, 'a'), kSrtm3Bytes - 2},
      {gzip_bytes(std::string(kSrtm3Bytes + 2, 'a')), kSrtm3Bytes + 2},
      {std::string(1000, '\x1F'), 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store_dem_tile(tiles(), "N47E008", bytes_of(c.body)),
              fmt::format("Unerwartete Größe für N47E008: {} Bytes", c.length));
  }
  EXPECT_EQ(read_file(stored()), before);
}

TEST_F(StoreTile, GzipBombStopsAfterTheLargestTileSize) {
  std::string bomb = gzip_bytes(std::string(40u * 1024 * 1024, '\0'), 9);
  ASSERT_LT(bomb.size(), 1024u * 1024);
  EXPECT_EQ(store_dem_tile(tiles(), "N47E008", bytes_of(bomb)),
            "Unerwartete Größe für N47E008: 25934403 Bytes");
  EXPECT_FALSE(fs::exists(stored()));
}

TEST_F(StoreTile, BrokenGzipFailsWithTheUnpackText) {
  std::string body = gzip_bytes(make_hgt(kSrtm3Side, testing::column_height));
  std::string truncated = body.substr(0, body.size() / 2);
  EXPECT_EQ(store_dem_tile(tiles(), "N47E008", bytes_of(truncated)),
            "Entpacken von N47E008 fehlgeschlagen: unerwartetes Ende der gzip-Daten");
  std::string garbage = "\x1F\x8B garbage that is no deflate stream";
  auto error = store_dem_tile(tiles(), "N47E008", bytes_of(garbage));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("Entpacken von N47E008 fehlgeschlagen: ")) << *error;
}

TEST_F(StoreTile, ReplacesAStoredTile) {
  std::string first = make_hgt(kSrtm3Side, testing::column_height);
  std::string second = make_hgt(kSrtm3Side, [](std::size_t, std::size_t) { return std::int16_t{7}; });
  ASSERT_FALSE(store_dem_tile(tiles(), "N47E008", bytes_of(first)));
  ASSERT_FALSE(store_dem_tile(tiles(), "N47E008", bytes_of(second)));
  EXPECT_EQ(gunzip_bytes(read_file(stored())), second);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(StoreTile, FolderThatCannotBeCreated) {
  write_file(dir / "file", "x");
  auto error = store_dem_tile(dir / "file" / "dem_tiles", "N47E008", bytes_of(std::string(kSrtm3Bytes, 'a')));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("DEM-Ordner konnte nicht erstellt werden: ")) << *error;
}

TEST(DeleteTiles, RemovesTileFilesOnly) {
  TempDir dir;
  EXPECT_EQ(delete_dem_tile_files(dir / "missing"), 0u);
  for (const char* name :
       {"N47E008.hgt.gz", "n47e008.HGT", "x.tmp", "N48E008.hgt.gz.1234.tmp", "readme.txt", ".gz"})
    write_file(dir / name, "x");
  fs::create_directories(dir / "sub.hgt");
  EXPECT_EQ(delete_dem_tile_files(dir.path()), 4u);
  EXPECT_TRUE(fs::exists(dir / "readme.txt"));
  EXPECT_TRUE(fs::exists(dir / ".gz"));
  EXPECT_TRUE(fs::is_directory(dir / "sub.hgt"));
  EXPECT_FALSE(fs::exists(dir / "x.tmp"));
}

}  // namespace
}  // namespace trevanto::elevation

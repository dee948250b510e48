// The local store of elevation tiles: tile keys and names, the tile folder "dem_tiles", the lookup of a
// tile's file, storing a downloaded tile (always 1201 × 1201 samples, gzip) and deleting every tile file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trevanto::elevation {

// The south-west corner of a one-degree tile.
struct TileKey {
  std::int32_t lat = 0;                              // -90..89
  std::int32_t lon = 0;                              // -180..179
  auto operator<=>(const TileKey&) const = default;  // by lat, then lon
};

// Sample counts and byte sizes of the two SRTM layouts.
inline constexpr std::size_t kSrtm3Side = 1201;
inline constexpr std::size_t kSrtm1Side = 3601;
inline constexpr std::size_t kSrtm3Bytes = kSrtm3Side * kSrtm3Side * 2;  // 2884802
inline constexpr std::size_t kSrtm1Bytes = kSrtm1Side * kSrtm1Side * 2;  // 25934402
inline constexpr std::int16_t kVoidSample = -32768;

inline constexpr std::string_view kTilesFolderName = "dem_tiles";

// The tile of a coordinate: floor, saturated to 32 bits (NaN gives 0), clamped to the tile ranges.
TileKey tile_key_for(double lat, double lon);

// N47E008, S34W071.
std::string tile_name(TileKey key);
// N47 for N47E008: the folder of the tile in download addresses.
std::string tile_folder_name(TileKey key);

// data folder / "dem_tiles".
std::filesystem::path tiles_dir(const std::filesystem::path& data_dir);

// The tile's file: "{name}.hgt.gz", else "{name}.hgt", each only when it is a regular file.
std::optional<std::filesystem::path> find_local_tile(const std::filesystem::path& dir, TileKey key);

// The first key of `keys` without a local file; the keys up to and including it are consumed.
std::optional<TileKey> first_missing_tile(const std::filesystem::path& dir, std::span<const TileKey>& keys);
// Every key of `keys` without a local file, in their order.
std::vector<TileKey> missing_tiles(const std::filesystem::path& dir, std::span<const TileKey> keys);

// Stores a downloaded tile body as "{name}.hgt.gz"; returns the error text, or nothing on success.
std::optional<std::string> store_dem_tile(const std::filesystem::path& dir, const std::string& name,
                                          std::span<const std::uint8_t> body);

// Deletes every regular file whose name ends ".hgt.gz", ".hgt" or ".tmp" (ASCII case ignored); returns how
// many were removed. A folder that cannot be listed gives 0.
std::uint64_t delete_dem_tile_files(const std::filesystem::path& dir);

// ---- gzip, shared with sampling ----

// Whether the bytes begin with the gzip magic 1F 8B.
bool is_gzip(std::span<const std::uint8_t> data);

// Decompresses one gzip stream from memory into `out`, stopping once `out` holds `limit` bytes.
// Returns the cause text on failure.
std::optional<std::string> gunzip(std::span<const std::uint8_t> data, std::size_t limit,
                                  std::vector<std::uint8_t>& out);

// A decompressed tile never exceeds the 1-arc-second size; one byte more is enough to report the size.
inline constexpr std::size_t kGunzipLimit = kSrtm1Bytes + 1;

}  // namespace trevanto::elevation

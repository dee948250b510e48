// Elevations of a batch of points in one tile, interpolated from the tile's local file: bilinear, with the
// weights renormalised over the usable neighbours (voids and heights outside -500..9000 drop out).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trevanto::elevation {

struct CachePoint {
  std::string gc_code;  // as stored in the database
  double lat = 0;
  double lon = 0;
  std::uint64_t order = 0;  // the row's position in the table, carried into its value
};

struct PointElevation {
  std::string gc_code;
  double elevation = 0;  // metres, one decimal
  std::uint64_t order = 0;
};

struct TileSamples {
  std::optional<std::string> error;    // the whole tile failed
  std::vector<PointElevation> values;  // in input order
  std::uint64_t failed = 0;            // points without a value
};

// The heights of a tile file: its size in samples and the raw big-endian bytes.
struct HeightGrid {
  std::size_t side = 0;
  std::vector<std::uint8_t> bytes;
  std::int16_t sample(std::size_t row, std::size_t col) const {
    const std::uint8_t* p = bytes.data() + (row * side + col) * 2;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((p[0] << 8) | p[1]));
  }
};

// Reads a ".gz" file (by its extension, any case) through gzip, any other plainly. Returns the error text.
std::optional<std::string> read_height_grid(const std::filesystem::path& file, HeightGrid& grid);

// The elevation of one point in a tile whose south-west corner is (lat0, lon0), or none.
std::optional<double> sample_point(const HeightGrid& grid, double lat0, double lon0, double lat, double lon);

TileSamples sample_tile_elevations(const std::filesystem::path& file, double lat0, double lon0,
                                   std::span<const CachePoint> points);

// Half away from zero, to 0.1.
double round_to_decimetre(double value);

}  // namespace trevanto::elevation

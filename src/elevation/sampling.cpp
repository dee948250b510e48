#include "elevation/sampling.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "elevation/tiles.h"
#include "util/utf8_text.h"

namespace trevanto::elevation {

namespace fs = std::filesystem;

namespace {

bool has_gz_extension(const fs::path& file) {
  std::string name = file.filename().string();
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string_view ext = std::string_view(name).substr(dot + 1);
  return ext.size() == 2 && (ext[0] | 0x20) == 'g' && (ext[1] | 0x20) == 'z';
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to `size` bytes; the number read, or -1 with errno set.
ssize_t read_full(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Streams a gzip file through zlib into `out`, stopping after kGunzipLimit bytes.
std::optional<std::string> gunzip_file(int fd, std::vector<std::uint8_t>& out) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return "zlib konnte nicht initialisiert werden";
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&stream};
  std::vector<std::uint8_t> input(1 << 20);
  out.resize(kSrtm3Bytes);
  std::size_t filled = 0;
  bool input_done = false;
  for (;;) {
    if (stream.avail_in == 0 && !input_done) {
      ssize_t n = read_full(fd, input.data(), input.size());
      if (n < 0) return std::string(std::strerror(errno));
      input_done = static_cast<std::size_t>(n) < input.size();
      stream.next_in = input.data();
      stream.avail_in = static_cast<uInt>(n);
    }
    if (filled == out.size()) {
      if (out.size() >= kGunzipLimit) break;
      out.resize(std::min(kGunzipLimit, out.size() * 2));
    }
    stream.next_out = out.data() + filled;
    stream.avail_out = static_cast<uInt>(out.size() - filled);
    uInt before = stream.avail_out;
    int rc = inflate(&stream, Z_NO_FLUSH);
    filled += before - stream.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
      return stream.msg ? std::string(stream.msg) : fmt::format("zlib-Fehler {}", rc);
    if (stream.avail_in == 0 && input_done && stream.avail_out != 0)
      return "unerwartetes Ende der gzip-Daten";
  }
  out.resize(filled);
  return std::nullopt;
}

}  // namespace

double round_to_decimetre(double value) { return std::round(value * 10.0) / 10.0; }

std::optional<std::string> read_height_grid(const fs::path& file, HeightGrid& grid) {
  std::string shown = util::sanitize_utf8(file.native());
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (has_gz_extension(file)) {
    if (fd < 0) return fmt::format("Kachel {} konnte nicht geöffnet werden: {}", shown, std::strerror(errno));
    Fd owner(fd);
    if (auto cause = gunzip_file(fd, grid.bytes))
      return fmt::format("Kachel {} konnte nicht entpackt werden: {}", shown, *cause);
  } else {
    if (fd < 0) return fmt::format("Kachel {} konnte nicht gelesen werden: {}", shown, std::strerror(errno));
    Fd owner(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
      return fmt::format("Kachel {} konnte nicht gelesen werden: {}", shown, std::strerror(errno));
    auto size = static_cast<std::size_t>(st.st_size);
    // The size is checked first, so no file of another size is read into memory.
    if (size != kSrtm3Bytes && size != kSrtm1Bytes)
      return fmt::format("Unbekannte HGT-Dateigröße: {} Bytes (erwartet SRTM3 oder SRTM1)", size);
    grid.bytes.resize(size + 1);
    ssize_t n = read_full(fd, grid.bytes.data(), grid.bytes.size());
    if (n < 0) return fmt::format("Kachel {} konnte nicht gelesen werden: {}", shown, std::strerror(errno));
    grid.bytes.resize(static_cast<std::size_t>(n));
  }
  if (grid.bytes.size() == kSrtm3Bytes)
    grid.side = kSrtm3Side;
  else if (grid.bytes.size() == kSrtm1Bytes)
    grid.side = kSrtm1Side;
  else
    return fmt::format("Unbekannte HGT-Dateigröße: {} Bytes (erwartet SRTM3 oder SRTM1)", grid.bytes.size());
  return std::nullopt;
}

std::optional<double> sample_point(const HeightGrid& grid, double lat0, double lon0, double lat, double lon) {
  const std::size_t n = grid.side;
  const double last = static_cast<double>(n - 1);
  double dlat = std::max(0.0, lat - lat0);
  double dlon = std::max(0.0, lon - lon0);
  double fx = dlon > 1 ? 1.0 : dlon;
  double fy = dlat > 1 ? 0.0 : 1.0 - dlat;
  double x = fx * last;
  double y = fy * last;
  auto index = [&](double v) -> std::size_t {
    double f = std::floor(v);
    if (!(f > 0)) return 0;  // negative or NaN
    return std::min(static_cast<std::size_t>(std::min(f, last)), n - 1);
  };
  std::size_t col = index(x);
  std::size_t row = index(y);
  std::size_t col1 = std::min(col + 1, n - 1);
  std::size_t row1 = std::min(row + 1, n - 1);
  double dx = x - static_cast<double>(col);
  double dy = y - static_cast<double>(row);

  struct Neighbour {
    std::size_t row, col;
    double weight;
  };
  const Neighbour neighbours[4] = {
      {row, col, (1 - dy) * (1 - dx)},
      {row, col1, dx * (1 - dy)},
      {row1, col, (1 - dx) * dy},
      {row1, col1, dx * dy},
  };
  double sum = 0;
  double weights = 0;
  for (const Neighbour& nb : neighbours) {
    std::int16_t h = grid.sample(nb.row, nb.col);
    if (h == kVoidSample || !(nb.weight > 0) || h < -500 || h > 9000) continue;
    sum += h * nb.weight;
    weights += nb.weight;
  }
  if (!(weights > 0)) return std::nullopt;
  return round_to_decimetre(sum / weights);
}

TileSamples sample_tile_elevations(const fs::path& file, double lat0, double lon0,
                                   std::span<const CachePoint> points) {
  TileSamples out;
  HeightGrid grid;
  if (auto error = read_height_grid(file, grid)) {
    out.error = std::move(error);
    return out;
  }
  out.values.reserve(points.size());
  for (const CachePoint& point : points) {
    if (auto value = sample_point(grid, lat0, lon0, point.lat, point.lon))
      out.values.push_back({point.gc_code, *value, point.order});
    else
      ++out.failed;
  }
  return out;
}

}  // namespace trevanto::elevation

#include "elevation/tiles.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "util/temporary_files.h"

namespace trevanto::elevation {

namespace fs = std::filesystem;

namespace {

std::int32_t saturate_floor(double value) {
  if (std::isnan(value)) return 0;
  double floored = std::floor(value);
  if (floored >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (floored <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(floored);
}

bool is_regular(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::status(path, ec));
}

std::string errno_text(int error) { return std::strerror(error); }

bool write_all(int fd, const std::uint8_t* data, std::size_t size, int& error) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }
  int get() const { return fd_; }
  // Closes the descriptor; the errno of a failed close, else 0.
  int close() {
    if (fd_ < 0) return 0;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Every third row and column of a 3601 tile: a 1201 tile whose sample (r, c) is the source's (3r, 3c).
std::vector<std::uint8_t> thin_srtm1(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(kSrtm3Bytes);
  std::uint8_t* dst = out.data();
  for (std::size_t r = 0; r < kSrtm3Side; ++r) {
    const std::uint8_t* row = data.data() + (3 * r) * kSrtm1Side * 2;
    for (std::size_t c = 0; c < kSrtm3Side; ++c) {
      *dst++ = row[6 * c];
      *dst++ = row[6 * c + 1];
    }
  }
  return out;
}

enum class GzipStep { Ok, Write, Finish };

// Writes `data` to `fd` as one gzip member: level 1, no name or comment, time 0, XFL 4, OS 255.
GzipStep write_gzip(int fd, std::span<const std::uint8_t> data, std::string& cause) {
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    cause = "zlib konnte nicht initialisiert werden";
    return GzipStep::Write;
  }
  struct End {
    z_stream* s;
    ~End() { deflateEnd(s); }
  } end{&stream};
  gz_header header{};
  header.os = 255;
  deflateSetHeader(&stream, &header);

  std::vector<std::uint8_t> buffer(256 * 1024);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  for (int flush : {Z_NO_FLUSH, Z_FINISH}) {
    GzipStep step = flush == Z_FINISH ? GzipStep::Finish : GzipStep::Write;
    for (;;) {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      int rc = deflate(&stream, flush);
      if (rc == Z_STREAM_ERROR) {
        cause = stream.msg ? stream.msg : "zlib-Fehler";
        return step;
      }
      std::size_t produced = buffer.size() - stream.avail_out;
      int error = 0;
      if (produced > 0 && !write_all(fd, buffer.data(), produced, error)) {
        cause = errno_text(error);
        return step;
      }
      if (flush == Z_FINISH ? rc == Z_STREAM_END : (stream.avail_in == 0 && stream.avail_out != 0)) break;
    }
  }
  return GzipStep::Ok;
}

}  // namespace

TileKey tile_key_for(double lat, double lon) {
  return {std::clamp(saturate_floor(lat), -90, 89), std::clamp(saturate_floor(lon), -180, 179)};
}

std::string tile_name(TileKey key) {
  return fmt::format("{}{:02}{}{:03}", key.lat >= 0 ? 'N' : 'S', std::abs(static_cast<std::int64_t>(key.lat)),
                     key.lon >= 0 ? 'E' : 'W', std::abs(static_cast<std::int64_t>(key.lon)));
}

std::string tile_folder_name(TileKey key) { return tile_name(key).substr(0, 3); }

fs::path tiles_dir(const fs::path& data_dir) { return data_dir / kTilesFolderName; }

std::optional<fs::path> find_local_tile(const fs::path& dir, TileKey key) {
  std::string name = tile_name(key);
  fs::path gz = dir / (name + ".hgt.gz");
  if (is_regular(gz)) return gz;
  fs::path plain = dir / (name + ".hgt");
  if (is_regular(plain)) return plain;
  return std::nullopt;
}

std::optional<TileKey> first_missing_tile(const fs::path& dir, std::span<const TileKey>& keys) {
  while (!keys.empty()) {
    TileKey key = keys.front();
    keys = keys.subspan(1);
    if (!find_local_tile(dir, key)) return key;
  }
  return std::nullopt;
}

std::vector<TileKey> missing_tiles(const fs::path& dir, std::span<const TileKey> keys) {
  std::vector<TileKey> out;
  while (auto key = first_missing_tile(dir, keys)) out.push_back(*key);
  return out;
}

bool is_gzip(std::span<const std::uint8_t> data) {
  return data.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B;
}

std::optional<std::string> gunzip(std::span<const std::uint8_t> data, std::size_t limit,
                                  std::vector<std::uint8_t>& out) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return "zlib konnte nicht initialisiert werden";
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&stream};
  out.resize(std::min(limit, kSrtm3Bytes));
  std::size_t filled = 0;
  const std::uint8_t* in = data.data();
  std::size_t in_left = data.size();
  for (;;) {
    if (filled == out.size()) {
      if (out.size() >= limit) break;
      out.resize(std::min(limit, out.size() * 2));
    }
    std::size_t in_chunk = std::min<std::size_t>(in_left, std::numeric_limits<uInt>::max());
    std::size_t out_chunk = std::min<std::size_t>(out.size() - filled, std::numeric_limits<uInt>::max());
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(in_chunk);
    stream.next_out = out.data() + filled;
    stream.avail_out = static_cast<uInt>(out_chunk);
    int rc = inflate(&stream, Z_NO_FLUSH);
    std::size_t consumed = in_chunk - stream.avail_in;
    in += consumed;
    in_left -= consumed;
    filled += out_chunk - stream.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
      out.clear();
      return stream.msg ? std::string(stream.msg) : fmt::format("zlib-Fehler {}", rc);
    }
    if (in_left == 0 && stream.avail_out != 0) {
      out.clear();
      return "unerwartetes Ende der gzip-Daten";
    }
  }
  out.resize(filled);
  return std::nullopt;
}

std::optional<std::string> store_dem_tile(const fs::path& dir, const std::string& name,
                                          std::span<const std::uint8_t> body) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec && !fs::is_directory(dir))
    return fmt::format("DEM-Ordner konnte nicht erstellt werden: {}", ec.message());

  bool compressed = is_gzip(body);
  std::vector<std::uint8_t> unpacked;
  if (compressed) {
    if (auto cause = gunzip(body, kGunzipLimit, unpacked))
      return fmt::format("Entpacken von {} fehlgeschlagen: {}", name, *cause);
  }
  std::span<const std::uint8_t> heights = compressed ? std::span<const std::uint8_t>(unpacked) : body;

  std::vector<std::uint8_t> thinned;
  bool write_as_received = false;
  if (heights.size() == kSrtm3Bytes) {
    write_as_received = compressed;
  } else if (heights.size() == kSrtm1Bytes) {
    thinned = thin_srtm1(heights);
    heights = thinned;
  } else {
    return fmt::format("Unerwartete Größe für {}: {} Bytes", name, heights.size());
  }

  // A fresh file for each store, so that two stores of one tile never share one; noted, so that the next
  // start removes what a killed process left.
  int fd = -1;
  util::TemporaryPath temp(dir, fmt::format("{}{}.hgt.gz.", util::kTemporaryPrefix, name), 0666, fd, ".tmp");
  FileDescriptor file(fd);
  int error = 0;
  if (file.get() < 0)
    return fmt::format("Temporäre Datei für {} fehlgeschlagen: {}", name, errno_text(temp.error()));
  if (write_as_received) {
    if (!write_all(file.get(), body.data(), body.size(), error))
      return fmt::format("Temporäre Datei für {} fehlgeschlagen: {}", name, errno_text(error));
  } else {
    std::string cause;
    switch (write_gzip(file.get(), heights, cause)) {
      case GzipStep::Ok:
        break;
      case GzipStep::Write:
        return fmt::format("Komprimieren von {} fehlgeschlagen: {}", name, cause);
      case GzipStep::Finish:
        return fmt::format("Abschließen von {} fehlgeschlagen: {}", name, cause);
    }
  }
  // A tile renamed into place is complete on disk: a crash leaves the old tile or the new one.
  if (::fdatasync(file.get()) != 0 || (error = file.close()) != 0) {
    int cause = error ? error : errno;
    return fmt::format("Abschließen von {} fehlgeschlagen: {}", name, errno_text(cause));
  }
  // rename() replaces an existing tile in one step, so a reader never finds the tile missing.
  if (::rename(temp.path().c_str(), (dir / (name + ".hgt.gz")).c_str()) != 0)
    return fmt::format("Speichern von {} fehlgeschlagen: {}", name, errno_text(errno));
  temp.release();
  return std::nullopt;
}

std::uint64_t delete_dem_tile_files(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return 0;
  std::uint64_t removed = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    if (!is_regular(path)) continue;
    std::string lower = path.filename().string();
    if (lower.size() < 4) continue;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    bool tile_file = lower.ends_with(".hgt.gz") || lower.ends_with(".hgt") || lower.ends_with(".tmp");
    if (!tile_file) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace trevanto::elevation

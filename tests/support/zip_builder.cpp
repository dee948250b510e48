#include "support/zip_builder.h"

#include <zip.h>
#include <zlib.h>

#include <stdexcept>

namespace trevanto::testing {
namespace {

// The data deflated here and stored raw, so that the headers can declare any uncompressed size.
void write_raw_entry(zipFile zip, const ZipEntry& entry, unsigned long crc) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  std::string out(deflateBound(&stream, entry.data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.data.data()));
  stream.avail_in = static_cast<uInt>(entry.data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  zip_fileinfo info{};
  if (zipOpenNewFileInZip2_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 1, 1) != ZIP_OK)
    throw std::runtime_error("zipOpenNewFileInZip2_64 failed");
  if (zipWriteInFileInZip(zip, out.data(), static_cast<unsigned>(out.size())) != ZIP_OK)
    throw std::runtime_error("zipWriteInFileInZip failed");
  zipCloseFileInZipRaw64(zip, *entry.declared_size, crc);
}

}  // namespace

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) throw std::runtime_error("zipOpen64 failed");
  for (const auto& entry : entries) {
    zip_fileinfo info{};
    const unsigned long crc =
        crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()));
    if (entry.declared_size) {
      write_raw_entry(zip, entry, crc);
      continue;
    }
    int rc =
        zipOpenNewFileInZip3_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                entry.password ? entry.password->c_str() : nullptr, crc, 1);
    if (rc != ZIP_OK) throw std::runtime_error("zipOpenNewFileInZip failed");
    rc = zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size()));
    if (rc != ZIP_OK) throw std::runtime_error("zipWriteInFileInZip failed");
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

}  // namespace trevanto::testing

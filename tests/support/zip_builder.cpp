#include "support/zip_builder.h"

#include <zip.h>
#include <zlib.h>

#include <stdexcept>

namespace trevanto::testing {

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) throw std::runtime_error("zipOpen64 failed");
  for (const auto& entry : entries) {
    zip_fileinfo info{};
    const unsigned long crc =
        crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()));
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

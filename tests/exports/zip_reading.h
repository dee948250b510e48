// Reading back the archives the exports write, with every header field the tests check.
#pragma once

#include <minizip/unzip.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace trevanto::testing {

struct ZipEntryInfo {
  std::string name;
  std::string data;
  unz_file_info64 info{};
  std::string extra;
};

struct ZipArchiveInfo {
  std::vector<ZipEntryInfo> entries;
  std::uint64_t comment_size = 0;
};

inline ZipArchiveInfo read_zip(const std::filesystem::path& path) {
  ZipArchiveInfo out;
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) throw std::runtime_error("not a ZIP archive: " + path.string());
  unz_global_info64 global{};
  unzGetGlobalInfo64(zip, &global);
  out.comment_size = global.size_comment;
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    ZipEntryInfo entry;
    char name[1024];
    char extra[1024];
    unzGetCurrentFileInfo64(zip, &entry.info, name, sizeof name, extra, sizeof extra, nullptr, 0);
    entry.name = name;
    entry.extra.assign(extra, entry.info.size_file_extra);
    if (unzOpenCurrentFile(zip) != UNZ_OK) throw std::runtime_error("entry cannot be opened");
    char buf[65536];
    int n;
    while ((n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0)
      entry.data.append(buf, static_cast<std::size_t>(n));
    if (n < 0 || unzCloseCurrentFile(zip) != UNZ_OK) throw std::runtime_error("entry cannot be read");
    out.entries.push_back(std::move(entry));
  }
  unzClose(zip);
  return out;
}

// The size of `data` deflated raw at level 6 with zlib's default memory level and strategy.
inline std::uint64_t deflated_size_level6(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  const std::uint64_t size = z.total_out;
  deflateEnd(&z);
  return size;
}

}  // namespace trevanto::testing

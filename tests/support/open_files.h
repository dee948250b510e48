// The files this process holds open, as /proc names them.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace trevanto::testing {

// The targets of this process's open descriptors that begin with `prefix` (a database path names its
// "-wal" and "-shm" files too; a deleted file keeps its name with " (deleted)" after it).
inline std::vector<std::string> open_files_under(const std::string& prefix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    char target[4096];
    const ssize_t n = ::readlink(it->path().c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string text(target, static_cast<std::size_t>(n));
    if (text.starts_with(prefix)) out.push_back(text);
  }
  return out;
}

}  // namespace trevanto::testing

// Opening files that the user hands to an import: only regular files are read (a FIFO would block the
// reader forever, a device such as /dev/zero never ends).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace trevanto::util {

// Text imports read at most this many bytes of a file.
inline constexpr std::uint64_t kMaxTextImportBytes = 268'435'456;  // 256 MiB

// The text given for a path that is not a regular file.
inline constexpr const char* kNotARegularFile = "keine reguläre Datei";

// Opens `path` for reading (close-on-exec) when it is a regular file, following symbolic links. Answers
// the descriptor, or -1 with the system's error text (or kNotARegularFile) in `error`. Never blocks on a
// FIFO.
int open_regular_file(const std::filesystem::path& path, std::string& error);

// Whether `path` names a regular file (after links); `error` as above when it does not.
bool is_regular_file(const std::filesystem::path& path, std::string& error);

}  // namespace trevanto::util

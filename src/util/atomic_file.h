// Replacing a file atomically: the new content goes to a fresh temporary file in the target's folder
// (one of the noted temporaries, so that the next start removes what a killed process left), is flushed
// to disk and renamed over the target. Until the rename the old file stays as it was; a
// symbolic link at the target is replaced, never written through.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/temporary_files.h"

namespace trevanto::util {

// A temporary file that becomes the target on commit() and is removed otherwise.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside `target` (mode 0666 before the umask). Nothing with the system's
  // message in `error` when it cannot be made or when `target` is a folder.
  static std::optional<AtomicFile> create(const std::filesystem::path& target, std::string& error);

  int fd() const { return fd_; }
  const std::filesystem::path& target() const { return target_; }

  // Writes all of `data` at the current position; false with the system's message.
  bool write(std::string_view data, std::string& error);

  // Flushes, closes and renames over the target; false with the system's message (the temporary file is
  // then removed and the target left as it was).
  bool commit(std::string& error);

 private:
  void discard() noexcept;

  int fd_ = -1;
  std::filesystem::path target_;
  std::unique_ptr<TemporaryPath> temp_;
};

// Writes `data` as the whole new content of `target`; nothing on success, else the system's message.
std::optional<std::string> replace_file(const std::filesystem::path& target, std::string_view data);

// The system's message for an errno value.
std::string errno_text(int error);

}  // namespace trevanto::util

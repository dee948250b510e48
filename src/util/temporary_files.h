// Temporary files and folders that a crash would leave behind (a backup's copy beside its target, a new
// database before its first commit, a ZIP import's extraction folder, a file's new content before it is
// renamed over the file, a downloaded elevation tile before its rename). While one exists, a note in the data
// folder's registry names it, locked by its process; the next start removes what the notes of ended
// processes name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace trevanto::util {

// The fixed name prefixes of our temporaries; nothing else is ever removed by the clean-up.
inline constexpr std::string_view kTemporaryPrefix = ".trevanto-tmp-";
inline constexpr std::string_view kZipImportPrefix = "trevanto-zip-import-";

// The registry folder (the data folder's "temporaries"); set by the setup, before any temporary is made.
// Without it temporaries are made all the same, only not noted.
void set_temporary_registry(const std::filesystem::path& folder);

// A new, empty temporary file or folder (mode 0600 / 0700) in `folder`, named `prefix` (one of the two
// above, optionally followed by a tag) plus random letters. Removed with everything in it, and a file with
// SQLite's companion files, when the object goes, unless released.
class TemporaryPath {
 public:
  enum class Kind { File, Folder };
  TemporaryPath(Kind kind, const std::filesystem::path& folder, std::string_view prefix);
  // A file opened for reading and writing with `mode` (before the umask), its name ending in `suffix`; the
  // descriptor goes to `fd`, which the caller closes.
  TemporaryPath(const std::filesystem::path& folder, std::string_view prefix, unsigned mode, int& fd,
                std::string_view suffix = {});
  ~TemporaryPath();
  TemporaryPath(const TemporaryPath&) = delete;
  TemporaryPath& operator=(const TemporaryPath&) = delete;

  // Empty when it could not be made; error() then holds the errno value.
  const std::filesystem::path& path() const { return path_; }
  int error() const { return error_; }
  // The path is no longer a temporary (it was renamed into place): nothing is removed.
  void release();

 private:
  void create(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix,
              unsigned mode, int* fd);
  void remove_note();

  Kind kind_;
  std::filesystem::path path_;
  int error_ = 0;
  std::filesystem::path note_;
  int note_fd_ = -1;
};

// Removes the temporaries noted by processes that have ended, and their notes: only regular files and
// folders of this user whose names carry one of the prefixes, never following a symbolic link. Answers
// how many were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& registry);

}  // namespace trevanto::util

// Writing ZIP archives for the exports over minizip: entries in the order they are added, deflate at
// level 6, the fixed date-time 1980-01-01 00:00:00, no folder entries, no comment, no encryption. The
// archive is built in a temporary file beside the target and replaces it only when it is finished.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trevanto::exports {

struct ZipWriterOptions {
  // Records "made by Unix" with the permissions 0644 of a regular file for every entry.
  bool unix_permissions = false;
};

class ZipWriter {
 public:
  ~ZipWriter();
  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;

  // Starts the archive that is to replace `path`; nothing, with the system's message in `error`, when
  // its file cannot be created.
  static std::optional<ZipWriter> create(const std::filesystem::path& path, ZipWriterOptions options,
                                         std::string& error);

  // Starts the next entry (closing the one before); false with the library's message.
  bool open_entry(std::string_view name, std::string& error);
  // Adds data to the open entry; false with the message.
  bool write(std::string_view data, std::string& error);
  // Ends the open entry (its compressed data and sizes); false with the message.
  bool close_entry(std::string& error);

  // Writes the central directory, flushes the file and renames it over the target; false with the message
  // (the target then stays as it was).
  bool finish(std::string& error);

  struct Impl;

 private:
  explicit ZipWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace trevanto::exports

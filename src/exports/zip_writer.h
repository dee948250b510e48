// Writing ZIP archives for the exports over minizip: entries in the order they are added, deflate at
// level 6, the fixed date-time 1980-01-01 00:00:00, no folder entries, no comment, no encryption. The
// archive is built in a temporary file beside the target and replaces it only when it is finished.
// The data of every entry is deflated in blocks on threads the writer owns, while the caller goes on
// writing: a call may answer the failure of a step queued by an earlier one, and after a failure every call
// answers it. The threads are joined when the archive is finished, when a step fails and when the writer is
// destroyed, which leaves no file behind for an unfinished archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // Adds data to the open entry (copied: `data` may go once the call returns); false with the message.
  bool write(std::string_view data, std::string& error);
  // Ends the open entry (its compressed data and sizes); false with the message.
  bool close_entry(std::string& error);

  // Waits until every entry closed so far is in the file; the CRC-32s of their data, in the order they
  // were added. Nothing, with the message, when writing failed.
  std::optional<std::vector<std::uint32_t>> entry_crcs(std::string& error);

  // Writes the central directory, flushes the file and renames it over the target; false with the message
  // (the target then stays as it was).
  bool finish(std::string& error);

  struct Impl;

 private:
  explicit ZipWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace trevanto::exports

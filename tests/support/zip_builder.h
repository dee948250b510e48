// Builds ZIP archives in tests with minizip's writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trevanto::testing {

struct ZipEntry {
  std::string name;
  std::string data;
  std::optional<std::string> password;  // encrypts the entry
  // Written into the headers as the uncompressed size instead of the data's own (a lying archive).
  std::optional<std::uint64_t> declared_size;
};

// Writes the entries, deflated, in the given order. Throws std::runtime_error on failure.
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

}  // namespace trevanto::testing

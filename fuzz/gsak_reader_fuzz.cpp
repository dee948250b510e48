// Fuzz target: arbitrary bytes as a GSAK database file. The reader must answer a document or one of its
// error texts, never crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "import/gsak_reader.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/trevanto-gsak-fuzz-" + std::to_string(::getpid()) + ".db3";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  try {
    trevanto::import::read_gsak_database(path);
  } catch (const trevanto::Error&) {
  }
  std::remove(path.c_str());
  return 0;
}

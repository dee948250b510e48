// A larger page cache for the time of one large write.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>

namespace trevanto::sqlite {

// A larger page cache for one large write, so that its transaction does not spill pages into the WAL
// before the commit; the connection's size is restored after. A failure only costs speed.
class ScopedCacheSize {
 public:
  static constexpr std::int64_t kLargeKibibytes = 256 * 1024;
  explicit ScopedCacheSize(sqlite3* db, std::int64_t kibibytes = kLargeKibibytes);
  ScopedCacheSize(const ScopedCacheSize&) = delete;
  ScopedCacheSize& operator=(const ScopedCacheSize&) = delete;
  ~ScopedCacheSize();

 private:
  sqlite3* db_;
  std::optional<std::int64_t> previous_;
};

}  // namespace trevanto::sqlite

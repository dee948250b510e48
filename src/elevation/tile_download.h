// Downloads of missing elevation tiles over HTTP(S) from two sources, the maker's mirror first and a public
// tile bucket second, through one libcurl client per command run.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "elevation/tiles.h"

namespace trevanto::elevation {

// The text sent as User-Agent: product name and version.
std::string elevation_user_agent();

// Where tiles are downloaded from: scheme and host of each source (the fixed paths are appended).
struct DemSources {
  std::string source_1 = "https://dem.trevanto.app";
  std::string source_2 = "https://s3.amazonaws.com";
  std::chrono::milliseconds timeout{45'000};          // per request: sending, waiting and reading the body
  std::chrono::milliseconds connect_timeout{15'000};  // of those, for making the connection
};

inline constexpr std::string_view kSource1Path = "/TRVN/dem";
inline constexpr std::string_view kSource2Path = "/elevation-tiles-prod/skadi";
// A body above this size is refused (a stored tile is about 1 MB, a 1-arc-second one about 25 MB).
inline constexpr std::size_t kMaxTileBody = 64u * 1024 * 1024;

// "{base}/{folder}/{name}.hgt.gz".
std::string tile_address(const std::string& base, TileKey key);

// One HTTP client for the tile requests of a command run. A set cancel flag stops a transfer under way.
class TileHttpClient {
 public:
  // Throws trevanto::Error "HTTP-Client konnte nicht erstellt werden: {}".
  TileHttpClient(std::chrono::milliseconds timeout, const std::atomic<bool>* cancel = nullptr,
                 std::chrono::milliseconds connect_timeout = std::chrono::milliseconds(15'000));
  ~TileHttpClient();
  TileHttpClient(const TileHttpClient&) = delete;
  TileHttpClient& operator=(const TileHttpClient&) = delete;

  struct Response {
    bool sent = false;     // a status was received
    long status = 0;       // the final status
    bool body_ok = false;  // the whole body was read
    std::string error;     // the cause when not sent or the body failed
    std::string body;
  };
  Response get(const std::string& address);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// What one source answered for a tile.
struct TileFetch {
  enum class Kind { Stored, NotAvailable, Failed } kind = Kind::Failed;
  std::string error;         // Failed only
  bool unreachable = false;  // Failed without any answer: no connection, no name resolution, a time-out
};

TileFetch fetch_tile_over_http(TileHttpClient& client, const std::filesystem::path& dir,
                               const std::string& name, const std::string& address);

// Source 1, then source 2: Stored, NotAvailable (neither has it), or the error of source 2 (unreachable
// when neither source answered).
TileFetch download_dem_tile(TileHttpClient& client, const DemSources& sources,
                            const std::filesystem::path& dir, TileKey key);

}  // namespace trevanto::elevation
